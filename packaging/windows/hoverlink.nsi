; hoverlink's installer for one user: no administrator asked for. It puts
; hoverlink.exe, LICENSE.txt and THIRD-PARTY-NOTICES.txt into
; %LOCALAPPDATA%\Programs\hoverlink, a folder the user may write, so a
; hoverlink.ini beside the program works as in an unzipped copy. It adds a
; Start menu entry and the Uninstall entry that Settings lists; a later
; version installed over it goes into the same folder. /S installs without
; a window, and the uninstaller's /S removes without one. The uninstaller
; takes away what this put there and nothing else: the user's own
; %APPDATA%\hoverlink\hoverlink.ini, or a hoverlink.ini beside the
; program, stays.
; Built by make_installer.sh, which defines VERSION, PROGRAM, LICENSE_FILE,
; NOTICES_FILE, ICON_FILE and OUT_FILE.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\hoverlink"
!define PUBLISHER "hoverlink developers"

Name "hoverlink"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\hoverlink"
; Where an earlier version went, so that an upgrade replaces it in place.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON_FILE}"
UninstallIcon "${ICON_FILE}"
BrandingText "hoverlink ${VERSION}"

; The installer's own version information, as Explorer's Properties >
; Details shows it.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "hoverlink"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "hoverlink ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026-2027 ${PUBLISHER}, MIT licence"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section
  SetOutPath "$INSTDIR"
  File "/oname=hoverlink.exe" "${PROGRAM}"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the program in its own folder, with its own icon.
  CreateShortcut "$SMPROGRAMS\hoverlink.lnk" "$INSTDIR\hoverlink.exe" "" "$INSTDIR\hoverlink.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "hoverlink"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\hoverlink.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Settings reads it: the folder with the uninstaller.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\hoverlink.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a hoverlink.ini the user put there keeps its folder.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\hoverlink.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
