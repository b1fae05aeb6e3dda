// hoverlink.exe's resources as Windows reads them: the version information
// Explorer shows, the manifest the loader applies, and the icon Explorer,
// the title bar and the taskbar take. Runs under wine on the built program.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Set by the build: the program's path for wine, and the project's version.
const char* const PROGRAM = HOVERLINK_EXE;
// Compared with the version string and with three numbers joined by dots, so it needs the plain
// form 1.2.3. A leading zero or a fourth part would fail the numeric comparison.
const char* const VERSION = HOVERLINK_VERSION;

// Looks up one string in the block for US English and Unicode. A missing string gives (none), so
// the comparison fails with a readable value.
std::string VersionString(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
    return "(none)";
  // The length counts the closing NUL: hoverlink is reported as 10 and cut to 9. The test for 0
  // keeps the unsigned subtraction from wrapping.
  return std::string(value, length > 0 ? length - 1 : 0);
}

TEST(Resources, TheVersionInformationNamesTheProgramAndItsVersion) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(PROGRAM, &handle);
  ASSERT_GT(size, 0u) << "no version information in " << PROGRAM;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(PROGRAM, 0, size, info.data()));
  EXPECT_EQ(VersionString(info, "ProductName"), "hoverlink");
  EXPECT_EQ(VersionString(info, "FileVersion"), VERSION);
  EXPECT_EQ(VersionString(info, "OriginalFilename"), "hoverlink.exe");
  EXPECT_NE(VersionString(info, "FileDescription").find("hoverlink"), std::string::npos);
  // This will point into info, so it needs no freeing but must not outlive that vector.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each 32-bit half packs two parts. Version 1.2.3 is 0x00010002 in the upper half and 0x00030000
  // in the lower one, whose low word is not checked.
  std::string dotted = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(dotted, VERSION);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

class ProgramModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading as a data file maps the resources without running any of the program's code.
    module_ = LoadLibraryExA(PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << PROGRAM;
  }
  void TearDown() override {
    // A failed ASSERT in SetUp skips the test body but not TearDown, so the handle can be null
    // here.
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramModule, TheManifestDeclaresPerMonitorDpiAndTheSupportedSystems) {
  HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* text = static_cast<const char*>(LockResource(LoadResource(module_, found)));
  // A resource is not NUL-terminated, so its length has to come from SizeofResource.
  std::string manifest(text, SizeofResource(module_, found));
  for (const char* part : {">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})  // Windows 7
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
  std::string label = "#";
  // A resource name is either a string or a small integer stored in the pointer itself. Reading
  // the integer as text would crash, so it becomes a label such as #5.
  if (IS_INTRESOURCE(name))
    label += std::to_string(reinterpret_cast<uintptr_t>(name));
  else
    label = name;
  reinterpret_cast<std::vector<std::string>*>(names)->push_back(label);
  // TRUE continues the enumeration, so a second icon group would reach the list and fail the test.
  return TRUE;
}

// The icon's colours as 0xRRGGBB, top row first, from its 32-bit colour bitmap.
std::vector<uint32_t> IconPixels(HICON icon, int side) {
  ICONINFO info{};
  // GetIconInfo hands over two new bitmaps, which the caller has to delete even when reading the
  // pixels fails.
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = side;
  format.bmiHeader.biHeight = -side;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(side * side);
  HDC dc = GetDC(nullptr);
  int rows = GetDIBits(dc, info.hbmColor, 0, side, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != side) return {};
  // The top byte is no colour and may hold alpha, so it is cleared before comparing.
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// The colours met along a line, each run once.
std::vector<uint32_t> Runs(const std::vector<uint32_t>& line) {
  // Collapsing runs drops their widths: 0,0,F,F,0 becomes 0,F,0. One expected list can thus serve
  // every icon size.
  std::vector<uint32_t> runs;
  for (uint32_t color : line)
    if (runs.empty() || runs.back() != color) runs.push_back(color);
  return runs;
}

TEST_F(ProgramModule, TheOneIconShowsTheSquareAtEverySize) {
  std::vector<std::string> names;
  EnumResourceNamesA(module_, MAKEINTRESOURCEA(14), CollectName,  // RT_GROUP_ICON
                     reinterpret_cast<LONG_PTR>(&names));
  ASSERT_EQ(names, std::vector<std::string>{"HOVERLINK"});
  for (int side : {16, 32, 48}) {
    SCOPED_TRACE(side);
    auto icon = static_cast<HICON>(LoadImageA(module_, "HOVERLINK", IMAGE_ICON, side, side, 0));
    ASSERT_NE(icon, nullptr);
    std::vector<uint32_t> pixels = IconPixels(icon, side);
    // Loaded without LR_SHARED, the icon belongs to the test, and its pixels are already copied.
    DestroyIcon(icon);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(side * side));
    // Across the middle, either way: black, the white outline, green, outline, black.
    const std::vector<uint32_t> square = {0x000000, 0xFFFFFF, 0x008000, 0xFFFFFF, 0x000000};
    std::vector<uint32_t> row, column;
    for (int i = 0; i < side; ++i) {
      // At side 16 the row covers indexes 128 to 143, and the column takes 8, 24, 40 and so on.
      row.push_back(pixels[side / 2 * side + i]);
      column.push_back(pixels[i * side + side / 2]);
    }
    EXPECT_EQ(Runs(row), square);
    EXPECT_EQ(Runs(column), square);
  }
}

}  // namespace
