// The rules every backend shares: the picture's whole-number scale and place,
// the pointer mapped back to picture pixels, the window's place on the desk,
// the pointer held across a full-screen switch, and the extended-key codes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/window/window_keys.h"
#include "platform/window/window_layout.h"
#include "platform/window/window_switch.h"

namespace {

// The table sits on both sides of each step: 191 still gives 1 and 192 gives 2, 287 gives 2 and
// 288 gives 3. That is dpi divided by 96 and rounded down, with a floor of 1, so 0 and 72 also
// give 1 and the picture can't shrink to nothing.
TEST(PictureLayout, TheDpiScaleIsTheLargestWholeNumberTheScalingAllows) {
  struct Case {
    int dpi;
    int scale;
  };
  for (const Case& c : std::vector<Case>{{0, 1},
                                         {72, 1},
                                         {96, 1},
                                         {120, 1},
                                         {144, 1},
                                         {191, 1},
                                         {192, 2},
                                         {240, 2},
                                         {287, 2},
                                         {288, 3},
                                         {384, 4}})
    EXPECT_EQ(DpiScale(c.dpi), c.scale) << c.dpi << " dpi";
}

// The picture is 320 pixels square, so the shorter side of the screen decides the scale and the
// leftover space is halved on each axis. For 1920x1080, 1080 / 320 gives 3, the picture takes 960,
// and the margins are (1920 - 960) / 2 = 480 and (1080 - 960) / 2 = 60.
TEST(PictureLayout, FullScreenTakesTheLargestScaleThatFitsCentred) {
  struct Case {
    int width, height;
    int scale, left, top;
  };
  // 639 is one short of fitting scale 2, and its odd margin of 319 rounds down to 159. At 300x200
  // even scale 1 doesn't fit: the scale stays 1 and the margins go negative, so the picture hangs
  // over every edge equally and stays centred.
  for (const Case& c : std::vector<Case>{{1024, 768, 2, 192, 64},
                                         {1920, 1080, 3, 480, 60},
                                         {800, 600, 1, 240, 140},
                                         {320, 320, 1, 0, 0},
                                         {639, 2000, 1, 159, 840},
                                         {300, 200, 1, -10, -60}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PictureLayout layout = FullScreenLayout(c.width, c.height);
    EXPECT_EQ(layout.scale, c.scale);
    EXPECT_EQ(layout.left, c.left);
    EXPECT_EQ(layout.top, c.top);
  }
  // A window has no bands, so its offsets are zero whatever the scale.
  PictureLayout window = WindowedLayout(2);
  EXPECT_EQ(window.scale, 2);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
}

// The square's edges (70 and 250 are outline, 71 and 249 inside) land on the
// same picture pixels at every scale.
TEST(PictureLayout, ThePointerMapsToPicturePixelsExactly) {
  struct Case {
    PictureLayout layout;
    int x, y;
    bool on_picture;
    int picture_x, picture_y;
  };
  const PictureLayout full{2, 192, 64};  // 1024x768
  const PictureLayout high_dpi{2, 0, 0};
  const PictureLayout plain{1, 0, 0};
  // A position maps by subtracting the offset and dividing by the scale, rounding down: 334, 334
  // at full screen gives (334 - 192) / 2 = 71 and (334 - 64) / 2 = 135. The first pixel left of or
  // above the picture, 191 or 63, must be refused before dividing, because -1 / 2 is 0 in C++ and
  // would pass as column or row 0.
  for (const Case& c : std::vector<Case>{{plain, 0, 0, true, 0, 0},
                                         {plain, 319, 319, true, 319, 319},
                                         {plain, 320, 5, false, 0, 0},
                                         {plain, -1, 5, false, 0, 0},
                                         {high_dpi, 141, 141, true, 70, 70},
                                         {high_dpi, 142, 143, true, 71, 71},
                                         {high_dpi, 499, 498, true, 249, 249},
                                         {high_dpi, 500, 100, true, 250, 50},
                                         {high_dpi, 639, 639, true, 319, 319},
                                         {high_dpi, 640, 0, false, 0, 0},
                                         {full, 192, 64, true, 0, 0},
                                         {full, 191, 64, false, 0, 0},
                                         {full, 192, 63, false, 0, 0},
                                         {full, 334, 334, true, 71, 135},
                                         {full, 831, 703, true, 319, 319},
                                         {full, 832, 703, false, 0, 0},
                                         {full, 5, 5, false, 0, 0}}) {
    SCOPED_TRACE("scale " + std::to_string(c.layout.scale) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    int px = -7, py = -7;
    // A mismatch ends the whole test here, since the coordinates mean something only when the
    // point is on the picture. For points off it, the picture columns of the table are fillers and
    // go unchecked.
    ASSERT_EQ(AreaToPicture(c.layout, c.x, c.y, &px, &py), c.on_picture);
    if (c.on_picture) {
      EXPECT_EQ(px, c.picture_x);
      EXPECT_EQ(py, c.picture_y);
    }
  }
}

// Going out to the screen and back must be lossless, including at scale 3, where a picture pixel
// has a true middle, and with offsets that differ on the two axes.
TEST(PictureLayout, APicturePixelsMiddleMapsBackToIt) {
  for (const PictureLayout& layout :
       std::vector<PictureLayout>{{1, 0, 0}, {2, 0, 0}, {2, 192, 64}, {3, 480, 60}}) {
    for (int p : {0, 70, 71, 249, 250, 319}) {
      int x, y, px, py;
      // The row is the mirror of the column, so swapped axes would show up in the checks below.
      PictureToArea(layout, p, 319 - p, &x, &y);
      // Half the scale, rounded down, moves from the pixel's corner to its middle. At scale 3 with
      // left 480, pixel 70 lands on 480 + 210 + 1 = 691, and (691 - 480) / 3 rounds down to 70
      // again.
      EXPECT_EQ(x, layout.left + p * layout.scale + layout.scale / 2);
      ASSERT_TRUE(AreaToPicture(layout, x, y, &px, &py));
      EXPECT_EQ(px, p);
      EXPECT_EQ(py, 319 - p);
    }
  }
}

// Rows handed to the screen never reach outside it: a screen smaller than
// the picture gets the part of them that it shows.
TEST(PictureLayout, RowsAreCutToTheScreen) {
  struct Case {
    const char* what;
    PictureLayout layout;
    // Both first and last are included, so rows 70 to 250 make 181 rows.
    int first, last, width, height;
    AreaRect shown;
  };
  // Rows are scaled and shifted first, then cut. With top -60, rows 40 to 100 cover screen rows
  // -20 to 40, which leaves 0 to 40, a height of 41. Rows 259 and 260 straddle the bottom edge:
  // 259 lands on 199, the last row of a 200-row screen, while 260 lands on 200 and gives nothing.
  // When nothing shows, all four fields are zero, not just the height.
  for (const Case& c : std::vector<Case>{
           {"a window", {1, 0, 0}, 70, 250, 320, 320, {0, 70, 320, 181}},
           {"full screen with bands", {2, 192, 64}, 70, 250, 1024, 768, {192, 204, 640, 362}},
           {"240x320: the middle columns", {1, -40, 0}, 70, 250, 240, 320, {0, 70, 240, 181}},
           {"300x200: rows cut at the top", {1, -10, -60}, 40, 100, 300, 200, {0, 0, 300, 41}},
           {"300x200: rows cut at the bottom",
            {1, -10, -60},
            200,
            319,
            300,
            200,
            {0, 140, 300, 60}},
           {"300x200: rows above the screen", {1, -10, -60}, 0, 59, 300, 200, {0, 0, 0, 0}},
           {"300x200: rows below the screen", {1, -10, -60}, 260, 319, 300, 200, {0, 0, 0, 0}},
           {"300x200: the last row that shows",
            {1, -10, -60},
            259,
            259,
            300,
            200,
            {0, 199, 300, 1}},
       }) {
    SCOPED_TRACE(c.what);
    AreaRect shown = RowsInArea(c.layout, c.first, c.last, c.width, c.height);
    EXPECT_EQ(shown.x, c.shown.x);
    EXPECT_EQ(shown.y, c.shown.y);
    EXPECT_EQ(shown.width, c.shown.width);
    EXPECT_EQ(shown.height, c.shown.height);
  }
}

// Literals for the desks of the window tests: 800x600 alone, a 1600x600
// screen cut into two monitors, a monitor left of the primary, a work area
// above a taskbar with a Win32 frame's outer size.
TEST(WindowPlace, TheWindowOpensCentredOnItsMonitorWithItsTopLeftOnIt) {
  struct Case {
    const char* what;
    AreaRect area;
    int width, height;
    AreaPoint at;
  };
  for (const Case& c : std::vector<Case>{
           {"one monitor", {0, 0, 800, 600}, 320, 320, {240, 140}},
           {"the right of two", {800, 0, 800, 600}, 320, 320, {1040, 140}},
           {"left of the primary", {-1280, 0, 1280, 1024}, 320, 320, {-800, 352}},
           {"odd room rounds down", {0, 0, 801, 601}, 320, 320, {240, 140}},
           {"a work area and a frame", {0, 0, 1024, 728}, 328, 351, {348, 188}},
           {"larger than the monitor", {0, 0, 300, 200}, 320, 320, {0, 0}},
           {"larger, left of the primary", {-1280, 0, 300, 200}, 320, 320, {-1280, 0}},
           {"larger, on the second", {800, 100, 240, 240}, 320, 320, {800, 100}},
       }) {
    SCOPED_TRACE(c.what);
    AreaPoint at = CentredOn(c.area, c.width, c.height);
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
  }
}

TEST(WindowPlace, ThePointersMonitorIsTheOneHoldingItElseTheNearest) {
  struct Case {
    const char* what;
    std::vector<AreaRect> monitors;
    int x, y;
    int monitor;
  };
  const std::vector<AreaRect> two{{0, 0, 800, 600}, {800, 0, 800, 600}};
  for (const Case& c : std::vector<Case>{
           {"on the right", two, 1200, 300, 1},
           {"the left's last column", two, 799, 0, 0},
           {"the right's first column", two, 800, 599, 1},
           {"clones: the first", {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, 500, 500, 0},
           {"a gap, nearer the right", {{0, 0, 800, 600}, {1000, 0, 800, 600}}, 950, 300, 1},
           {"a gap, nearer the left", {{0, 0, 800, 600}, {1000, 0, 800, 600}}, 850, 300, 0},
           {"below the shorter, nearer the taller",
            {{0, 0, 800, 600}, {800, 0, 1024, 768}},
            700,
            700,
            1},
           {"left of the primary", {{-1280, 0, 1280, 1024}, {0, 0, 800, 600}}, -1, 500, 0},
           {"the primary's first column", {{-1280, 0, 1280, 1024}, {0, 0, 800, 600}}, 0, 500, 1},
           {"no monitors", {}, 10, 10, -1},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MonitorAt(c.monitors.data(), static_cast<int>(c.monitors.size()), c.x, c.y),
              c.monitor);
  }
}

TEST(ExtendedKeys, EachKeyGivesItsScanCodeAfterTheExtendedPrefix) {
  struct Case {
    ExtendedKey key;
    char code;
  };
  // F1 to F9 run from 0x3B to 0x43, but F11 and F12 jump to 0x57 and 0x58, so their codes can't be
  // reached by counting on from F1.
  const std::vector<Case> cases = {
      {ExtendedKey::HOME, 0x47}, {ExtendedKey::UP, 0x48},        {ExtendedKey::PAGE_UP, 0x49},
      {ExtendedKey::LEFT, 0x4B}, {ExtendedKey::RIGHT, 0x4D},     {ExtendedKey::END, 0x4F},
      {ExtendedKey::DOWN, 0x50}, {ExtendedKey::PAGE_DOWN, 0x51}, {ExtendedKey::INSERT, 0x52},
      {ExtendedKey::DEL, 0x53},  {ExtendedKey::F1, 0x3B},        {ExtendedKey::F2, 0x3C},
      {ExtendedKey::F3, 0x3D},   {ExtendedKey::F4, 0x3E},        {ExtendedKey::F5, 0x3F},
      {ExtendedKey::F6, 0x40},   {ExtendedKey::F7, 0x41},        {ExtendedKey::F8, 0x42},
      {ExtendedKey::F9, 0x43},   {ExtendedKey::F11, 0x57},       {ExtendedKey::F12, 0x58},
  };
  std::set<std::string> entries;
  for (const Case& c : cases) {
    std::string entry = ExtendedKeyEntry(c.key);
    // The expected string is exactly two chars, 0xFF and then the code, so a missing prefix or an
    // extra char fails too.
    EXPECT_EQ(entry, std::string({'\xFF', c.code})) << static_cast<int>(c.key);
    entries.insert(entry);
  }
  // The set drops duplicates, so its size falls below the table's if two keys produce the same
  // entry.
  EXPECT_EQ(entries.size(), cases.size()) << "two keys share a code";
}

// Each step: the pointer's screen position and the time it is looked at,
// whether a putting back left it somewhere new first, and whether it is held.
TEST(SwitchHold, OnlyAPointerTheUserLeftAloneIsHeld) {
  struct Step {
    int x, y;
    uint32_t at_ms;
    bool put_back_first;
    bool held;
  };
  struct Case {
    const char* what;
    bool over_picture;
    uint32_t start_ms;
    // The steps of a case share one hold and run in order, so an earlier release carries into the
    // later ones.
    std::vector<Step> steps;
  };
  // Over the picture the hold lasts 2000 ms, the last one included: started at 1000, it still
  // holds at 3000 and is gone at 3001. Elapsed time is an unsigned difference, so it survives the
  // wrap: 0x500 - 0xFFFFFF00 is 0x600, or 1536 ms, still held, while 0x800 gives 2304 ms and lets
  // go. Steps that return to 500, 400 after a move expect no hold, which shows that a release is
  // final.
  const std::vector<Case> cases = {
      {"over the picture, not moved: held until the window settles",
       true,
       1000,
       {{500, 400, 1000, false, true},
        {500, 400, 3000, false, true},
        {500, 400, 3001, false, false},
        {500, 400, 3002, false, false}}},
      {"over the picture, put back where the window went: held there",
       true,
       1000,
       {{600, 450, 1500, true, true}, {600, 450, 2000, false, true}}},
      {"after a putting back, the switch's place is a move away",
       true,
       1000,
       {{600, 450, 1500, true, true}, {500, 400, 1600, false, false}}},
      {"moved one pixel: let go at once, and for good",
       true,
       1000,
       {{501, 400, 1100, false, false}, {500, 400, 1200, false, false}}},
      {"off the picture: held past the settling, until moved",
       false,
       1000,
       {{500, 400, 60000, false, true},
        {500, 401, 60001, false, false},
        {500, 400, 60002, false, false}}},
      {"the clock wrapping during the settling",
       true,
       0xFFFFFF00u,
       {{500, 400, 0xFFFFFFF0u, false, true},
        {500, 400, 0x500, false, true},
        {500, 400, 0x800, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchHold hold;
    // A fresh hold keeps nothing, even at the very position and time the switch is about to start
    // with.
    EXPECT_FALSE(SwitchHoldKeeps(hold, 500, 400, c.start_ms)) << "held before any switch";
    StartSwitchHold(hold, c.over_picture, 160, 160, 500, 400, c.start_ms);
    for (const Step& step : c.steps) {
      // This has to come before the check: it makes the new place the one that later positions are
      // compared with, otherwise the jump from 500, 400 to 600, 450 would count as the user's move
      // and end the hold.
      if (step.put_back_first) NotePutBack(hold, step.x, step.y);
      EXPECT_EQ(SwitchHoldKeeps(hold, step.x, step.y, step.at_ms), step.held)
          << step.x << "," << step.y << " at " << step.at_ms;
    }
  }
}

}  // namespace
