"""What the environment names to run: HOVERLINK is the executable, and
HOVERLINK_LAUNCHER the command that runs it ("wine" for a Windows build,
which also takes WINEPREFIX from the environment). RENDER_ERROR_SCREEN is the
error-screen renderer built beside it. A script that runs a program of its
own choosing sets HOVERLINK here before it starts one."""
import os

HOVERLINK = os.environ.get("HOVERLINK", "")
LAUNCHER = tuple(os.environ.get("HOVERLINK_LAUNCHER", "").split())
UNDER_WINE = LAUNCHER[:1] == ("wine",)
RENDER_ERROR_SCREEN = os.environ.get("RENDER_ERROR_SCREEN", "")
