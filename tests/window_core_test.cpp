// The portable window core without a display: text grid, glyphs, key buffer,
// pointer, boxes, changed rows and pauses, with a scripted clock and bell.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "platform/window/window_core_state.h"
#include "tests/fake_bell.h"
#include "tests/fake_clock.h"
#include "tests/fake_terminal.h"

namespace {
// RED and GREY must differ from the colour a fresh picture is filled with, because the tests count
// pixels of these colours and expect 0 of them before anything is drawn.
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t GREY = 0xFF404040;
constexpr uint32_t GREEN = 0xFF008000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

// Stands for the screen. It outlives each test, and CoreTakeChangedRows copies into it just the
// rows that changed, so it matches the picture only after a take.
std::vector<uint32_t> frame(WINDOW_WIDTH* WINDOW_HEIGHT);

// The picture as drawn so far, a fill held back included.
uint32_t Pixel(int x, int y) { return CoreSettledPixels()[y * WINDOW_WIDTH + x]; }

// Returns a copy, so a picture saved before a call stays as it was while the core draws on, and
// the two can be compared afterwards.
std::vector<uint32_t> Picture() {
  const uint32_t* pixels = CoreSettledPixels();
  return std::vector<uint32_t>(pixels, pixels + WINDOW_WIDTH * WINDOW_HEIGHT);
}

// Compares whole 32-bit values, so a pixel whose alpha differs is not counted.
int CountPixels(uint32_t color) {
  const uint32_t* pixels = CoreSettledPixels();
  return static_cast<int>(std::count(pixels, pixels + WINDOW_WIDTH * WINDOW_HEIGHT, color));
}

// The cell shows the byte's glyph whole: white where the font has a dot,
// black everywhere else in the cell.
bool CellShows(int row, int column, unsigned char byte) {
  // Rows and columns count from 1 as the text cursor does, while pixels count from 0. Row 3,
  // column 1 is therefore x 0 to 7 and y 16 to 23.
  for (int dy = 0; dy < CELL_SIZE; ++dy)
    for (int dx = 0; dx < CELL_SIZE; ++dx) {
      // The highest bit of a font row is its leftmost dot: dx 0 tests 0x80 and dx 7 tests 0x01.
      bool dot = FONT_8X8[byte][dy] & (0x80 >> dx);
      uint32_t pixel = Pixel((column - 1) * CELL_SIZE + dx, (row - 1) * CELL_SIZE + dy);
      if (pixel != (dot ? TEXT_FOREGROUND : TEXT_BACKGROUND)) return false;
    }
  return true;
}

// The char turns into an unsigned char in the call to CellShows, so a byte above 127 would still
// index the font from 0 to 255.
bool RowShows(int row, char byte) {
  for (int column = 1; column <= TEXT_COLUMNS; ++column)
    if (!CellShows(row, column, byte)) return false;
  return true;
}

// Asked from a second thread, since a thread may not try a lock it holds.
bool LockIsFree() {
  // The probe gives the lock back at once if it got it, and the join comes before the result is
  // read, so the plain bool needs no lock of its own.
  bool free = false;
  std::thread probe([&] {
    free = window_core.lock.try_lock();
    if (free) window_core.lock.unlock();
  });
  probe.join();
  return free;
}

// Reads the flag without clearing it, unlike PollKey. It takes the core's lock itself, so the
// calling thread must not hold that lock already.
bool KeyHit() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  return window_core.key_hit;
}

// Brings the global core and the fakes back to their start; tests that go through a table call it
// again for each case. The take comes last because a reset counts as a change: without it, the
// first take in a test would report the reset's rows instead of those the test drew.
void ResetAll() {
  CoreReset();
  ResetFakeClock();
  ResetFakeBell();
  int first, last;
  CoreTakeChangedRows(frame.data(), &first, &last);  // the fresh window is on screen
}

class WindowCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
};

// Text ------------------------------------------------------------------------

TEST_F(WindowCoreTest, TheCursorMovesAsEachTextSays) {
  // The row has 40 columns with tab stops at 1, 9, 17, 25 and 33. After 32 characters the cursor
  // is in column 33, and as the next stop would be 41, the tab fills the rest of the row and wraps
  // to row 2, column 1. After 39 characters the same happens with a single space.
  const std::string a39(39, 'a'), a40(40, 'a'), a32(32, 'a');
  struct Case {
    std::string text;
    int row, column;
  } cases[] = {
      {"", 1, 1},         {"abc", 1, 4},        {a39, 1, 40},
      {a40, 2, 1},  // the 40th character wraps at once
      {a40 + "a", 2, 2},  {a40 + "\r\n", 3, 1}, {"ab\r", 1, 1},
      {"ab\n", 2, 1},     {"ab\b", 1, 2},       {"\b", 1, 1},
      {"\n\b", 2, 1},  // BS in column 1 does not go up a row
      {"\t", 1, 9},       {"abcdefg\t", 1, 9},  {"abcdefgh\t", 1, 17},
      {a32 + "\t", 2, 1}, {a39 + "\t", 2, 1},   {"\a", 1, 1},
      {"a\ab", 1, 3},
  };
  // A line feed alone also returns to column 1, which is why "ab\n" ends at 2, 1. A bell takes up
  // no column, so "a\ab" ends at column 3 just as "ab" would.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    ResetAll();
    PrintText(c.text);
    EXPECT_EQ(window_core.cursor_row, c.row);
    EXPECT_EQ(window_core.cursor_column, c.column);
  }
}

// The 40th A already wraps the cursor to row 2, so the line end that follows moves it on to row 3.
// Row 2 stays blank and B lands in row 3.
TEST_F(WindowCoreTest, FortyCharactersAndALineEndLeaveAnEmptyRow) {
  PrintText(std::string(40, 'A') + "\r\n");
  PrintText("B");
  EXPECT_TRUE(RowShows(1, 'A'));
  EXPECT_TRUE(RowShows(2, ' '));
  EXPECT_TRUE(CellShows(3, 1, 'B'));
}

// Five of the 256 bytes are left out (bell, backspace, tab, line feed and carriage return), which
// leaves 251. They fill six rows and 11 cells of the seventh, so nothing scrolls. Byte 0 is among
// them, so the text has to be handled by its length and not as a C string.
TEST_F(WindowCoreTest, EveryByteOtherThanAControlIsDrawnAsItsGlyph) {
  std::string text;
  for (int byte = 0; byte < 256; ++byte)
    if (byte != 7 && byte != 8 && byte != 9 && byte != 10 && byte != 13) text += char(byte);
  PrintText(text);
  // The index is a place in the text and not the byte's value: after the skipped controls, index 7
  // holds byte 11. Index 40 is the first cell of row 2.
  for (size_t i = 0; i < text.size(); ++i) {
    int row = int(i) / TEXT_COLUMNS + 1, column = int(i) % TEXT_COLUMNS + 1;
    EXPECT_TRUE(CellShows(row, column, static_cast<unsigned char>(text[i]))) << "byte " << i;
  }
}

TEST_F(WindowCoreTest, AGlyphCellIsDrawnWholeWithItsBackground) {
  // Both corners belong to the box, so 0 to 319 covers the whole picture. The glyph then has to
  // replace exactly 64 red pixels, its dots and its background together.
  DrawBox(0, 0, 319, 319, RED, true, 0xFFFF);
  PrintText("A");
  EXPECT_TRUE(CellShows(1, 1, 'A'));
  EXPECT_EQ(Pixel(8, 0), RED);  // the next cell
  EXPECT_EQ(Pixel(0, 8), RED);  // the cell below
  EXPECT_EQ(CountPixels(RED), WINDOW_WIDTH * WINDOW_HEIGHT - CELL_SIZE * CELL_SIZE);
}

TEST_F(WindowCoreTest, BackspaceErasesNothingAndTheNextCharacterOverwrites) {
  // The backspace only moves the cursor from column 3 back to column 2. The b stays visible until
  // X is written over it.
  PrintText("ab\b");
  EXPECT_TRUE(CellShows(1, 2, 'b'));
  PrintText("X");
  EXPECT_TRUE(CellShows(1, 1, 'a'));
  EXPECT_TRUE(CellShows(1, 2, 'X'));
}

TEST_F(WindowCoreTest, ATabWritesSpacesOverWhatWasThere) {
  // After the carriage return the tab starts in column 1 and runs to the stop at column 9, so it
  // blanks columns 1 to 8 and leaves the last two of the ten x.
  PrintText("xxxxxxxxxx\r\t");
  for (int column = 1; column <= 8; ++column) EXPECT_TRUE(CellShows(1, column, ' ')) << column;
  EXPECT_TRUE(CellShows(1, 9, 'x'));
  EXPECT_TRUE(CellShows(1, 10, 'x'));
}

TEST_F(WindowCoreTest, ABellRingsOnceOutsideTheLockAndDrawsNothing) {
  bool lock_free_while_ringing = false;
  // Runs inside PrintText at the moment the bell rings. If PrintText still held the lock there,
  // the probe thread could not get it and the flag would stay false.
  on_fake_bell = [&] { lock_free_while_ringing = LockIsFree(); };
  std::vector<uint32_t> before = Picture();
  PrintText("\a");
  EXPECT_EQ(fake_bell_rings, 1);
  EXPECT_TRUE(lock_free_while_ringing);
  EXPECT_EQ(Picture(), before);

  // The ring count carries on from the first print, hence 2. The b in column 2 shows that the bell
  // neither took a cell nor ended the text.
  PrintText("a\ab");
  EXPECT_EQ(fake_bell_rings, 2);
  EXPECT_TRUE(CellShows(1, 1, 'a'));
  EXPECT_TRUE(CellShows(1, 2, 'b'));
}

// Fills rows 1 to 40 with text and leaves the cursor at the end of row 40.
void FillEveryRow() {
  // The last row gets no line end, since on row 40 that would scroll row 1 away before the test
  // begins.
  for (int row = 1; row <= TEXT_ROWS; ++row)
    PrintText("row " + std::to_string(row) + (row < TEXT_ROWS ? "\r\n" : ""));
}

TEST_F(WindowCoreTest, ALineEndOnRow40ScrollsTheWholePictureUpOneRow) {
  FillEveryRow();
  DrawBox(300, 0, 319, 319, RED, true, 0xFFFF);  // drawing scrolls with the text
  std::vector<uint32_t> before = Picture();
  PrintText("\r\n");

  // One text row is 320 * 8 = 2560 pixels, so after the scroll pixel i must hold what pixel i +
  // 2560 held before. The last 2560 pixels have nothing below them to move up and must be
  // background.
  const int moved = WINDOW_WIDTH * CELL_SIZE;
  for (int i = 0; i < WINDOW_WIDTH * WINDOW_HEIGHT - moved; ++i)
    ASSERT_EQ(window_core.pixels[i], before[i + moved]) << "pixel " << i;
  for (int i = WINDOW_WIDTH * WINDOW_HEIGHT - moved; i < WINDOW_WIDTH * WINDOW_HEIGHT; ++i)
    ASSERT_EQ(window_core.pixels[i], TEXT_BACKGROUND) << "pixel " << i;
  EXPECT_EQ(window_core.cursor_row, 40);
  EXPECT_EQ(window_core.cursor_column, 1);
}

// The line end first gives an empty row 40 for the Z characters. The 40th Z wraps and scrolls them
// to row 39, then their own line end scrolls them to row 38. Rows 1 to 37 now hold what rows 3 to
// 39 held.
TEST_F(WindowCoreTest, FortyCharactersOnRow40ScrollOnceAndTheirLineEndOnceMore) {
  FillEveryRow();
  PrintText("\r\n");
  std::vector<uint32_t> before = Picture();
  PrintText(std::string(40, 'Z') + "\r\n");

  const int moved = 2 * WINDOW_WIDTH * CELL_SIZE;
  const int kept_text_rows = TEXT_ROWS - 3;  // Z's row and the two new ones follow
  for (int i = 0; i < kept_text_rows * WINDOW_WIDTH * CELL_SIZE; ++i)
    ASSERT_EQ(window_core.pixels[i], before[i + moved]) << "pixel " << i;
  EXPECT_TRUE(RowShows(38, 'Z'));
  EXPECT_TRUE(RowShows(39, ' '));
  EXPECT_TRUE(RowShows(40, ' '));
  EXPECT_EQ(window_core.cursor_row, 40);
  EXPECT_EQ(window_core.cursor_column, 1);
}

// A long run draws only its last screenful and a row, whatever its length:
// lengths about that size still show it whole.
TEST_F(WindowCoreTest, ARunOfAnyLengthLeavesAFullScreenOfItsText) {
  for (size_t n : {1601u, 1620u, 1639u, 1640u, 1641u, 1680u, 1681u, 1721u, 100000u}) {
    SCOPED_TRACE(n);
    ResetAll();
    PrintText(std::string(n, 'A'));
    for (int row = 1; row <= 39; ++row) ASSERT_TRUE(RowShows(row, 'A')) << "row " << row;
    EXPECT_EQ(window_core.cursor_row, 40);
  }
}

// Keys ------------------------------------------------------------------------

TEST_F(WindowCoreTest, TheKeyBufferKeepsTheNewest15KeysInOrder) {
  // Numbered names, k0, k1 and so on, make a lost or swapped key visible in the comparison.
  auto key = [](int i) { return std::to_string(i).insert(0, 1, 'k'); };
  for (int pushed : {1, 14, 15, 16, 40}) {
    SCOPED_TRACE(pushed);
    ResetAll();
    for (int i = 0; i < pushed; ++i) CorePushKey(key(i));
    // With 16 keys pushed, k0 has been dropped and k1 to k15 come out; with 40, k25 to k39 do. An
    // empty string then says that no key waits.
    for (int i = std::max(0, pushed - 15); i < pushed; ++i) EXPECT_EQ(PollKey(), key(i));
    EXPECT_EQ(PollKey(), "");
  }
}

TEST_F(WindowCoreTest, KeyEntriesComeOutByteForByte) {
  // The NUL entry needs its explicit length of 1. Built from the bare literal it would be an empty
  // string, which is what PollKey returns when there is no key.
  const std::string entries[] = {CLOSE_KEY,
                                 "\xFF"
                                 "H",
                                 std::string("\0", 1), "\x1B"};
  for (const std::string& entry : entries) CorePushKey(entry);
  for (const std::string& entry : entries) EXPECT_EQ(PollKey(), entry);
}

// The flag is separate from the queue: it tells that a key arrived since the last poll, not that
// one is waiting. With "b" still queued but the flag clear, Pause(100) sleeps its full two steps.
TEST_F(WindowCoreTest, AKeySetsTheFlagAndEveryKeyPollClearsIt) {
  EXPECT_FALSE(KeyHit());
  CorePushKey("a");
  CorePushKey("b");
  EXPECT_TRUE(KeyHit());
  EXPECT_EQ(PollKey(), "a");
  EXPECT_FALSE(KeyHit());  // though "b" is still waiting
  Pause(100);
  EXPECT_EQ(fake_clock.sleeps, (std::vector<uint32_t>{50, 50}));
  EXPECT_EQ(PollKey(), "b");

  {
    // Sets the flag by hand with nothing queued, to show that a poll clears it even when it
    // returns no key. The braces end the lock before KeyHit takes it again.
    std::lock_guard<std::mutex> hold(window_core.lock);
    window_core.key_hit = true;
  }
  EXPECT_EQ(PollKey(), "");
  EXPECT_FALSE(KeyHit());
}

// Pointer ---------------------------------------------------------------------

TEST_F(WindowCoreTest, ThePointerIsReportedOnlyWhileReportable) {
  // The cases run in order on one core with no reset between them. The one that sets nothing has
  // to come first, as it relies on the fresh state from SetUp.
  struct Case {
    bool set, reportable;
    int32_t x, y;
    int32_t result, out_x, out_y, out_rest;
  } cases[] = {
      {false, false, 0, 0, 1, -1, -1, -1},  // a fresh window has no pointer
      {true, true, 0, 0, 0, 0, 0, 0},
      {true, true, 319, 7, 0, 319, 7, 0},
      {true, false, 100, 100, 1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reportable << " " << c.x << "," << c.y);
    if (c.set) CoreSetPointer(c.reportable, c.x, c.y);
    // The outputs start at a value that no case expects, so one that PollMouse left unwritten
    // would fail. Result 1 goes with -1 in all five outputs; result 0 gives the position, with 0
    // for the other three.
    int32_t x = 12345, y = 12345, wheel = 12345, buttons = 12345, clip = 12345;
    EXPECT_EQ(PollMouse(&x, &y, &wheel, &buttons, &clip), c.result);
    EXPECT_EQ(x, c.out_x);
    EXPECT_EQ(y, c.out_y);
    EXPECT_EQ(wheel, c.out_rest);
    EXPECT_EQ(buttons, c.out_rest);
    EXPECT_EQ(clip, c.out_rest);
  }
}

// What a backend that learns of a leave only at a cost (the Win32 window) asks
// of the zone. Nothing else in this program sets the zone, so the first case
// sees the zone a fresh program starts with.
TEST(PointerZone, IsTheWholePictureUntilSetThenItsInclusiveCorners) {
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 319}, {319, 319}}) {
    SCOPED_TRACE(testing::Message() << "no zone set, " << x << "," << y);
    EXPECT_TRUE(CorePointerInZone(x, y));
  }
  for (auto [x, y] : {std::pair{320, 0}, {0, 320}, {-1, 0}, {0, -1}}) {
    SCOPED_TRACE(testing::Message() << "no zone set, past the picture at " << x << "," << y);
    EXPECT_FALSE(CorePointerInZone(x, y));
  }
  SetPointerZone(71, 71, 249, 249);
  struct Case {
    int32_t x, y;
    bool inside;
  } cases[] = {
      {71, 71, true},    {249, 249, true},  {71, 249, true},  {249, 71, true},
      {70, 160, false},  {250, 160, false}, {160, 70, false}, {160, 250, false},
      {250, 250, false}, {70, 70, false},   {-1, -1, false},  {160, 160, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(CorePointerInZone(c.x, c.y), c.inside);
  }
}

// Boxes -----------------------------------------------------------------------

TEST_F(WindowCoreTest, AFilledBoxCoversBothCornersAndStoresTheColourAsGiven) {
  const uint32_t odd_colour = 0x12345678;  // alpha and all
  DrawBox(70.0f, 70.0f, 250.0f, 250.0f, odd_colour, true, 0);  // the pattern is for outlines
  // Both ends count, so each side is 250 - 70 + 1 = 181 pixels long.
  EXPECT_EQ(CountPixels(odd_colour), 181 * 181);
  EXPECT_EQ(Pixel(70, 70), odd_colour);
  EXPECT_EQ(Pixel(250, 250), odd_colour);
  EXPECT_EQ(Pixel(69, 70), TEXT_BACKGROUND);
  EXPECT_EQ(Pixel(70, 69), TEXT_BACKGROUND);
  EXPECT_EQ(Pixel(251, 250), TEXT_BACKGROUND);
  EXPECT_EQ(Pixel(250, 251), TEXT_BACKGROUND);
}

TEST_F(WindowCoreTest, BoxesCoverTheExpectedNumberOfPixels) {
  struct Case {
    // The corners may come in any order and are rounded: 69.6 and 70.4 both become 70. Huge and
    // infinite values are clipped to the window, while a NaN corner draws nothing. Converting such
    // floats to int directly is undefined in C++, so the range has to be dealt with before a
    // conversion.
    float x1, y1, x2, y2;
    bool filled;
    uint16_t pattern;
    // A solid outline has four sides of 181 pixels that share four corners, so 4 * 181 - 4 = 720.
    // With 0xAAAA each side shows the even offsets 0 to 180, which is 91 pixels, and the corners
    // are again shared. With 0x8000 the offsets are 0, 16 and so on to 176, which is 12 for each
    // side.
    int pixels;
  } cases[] = {
      {70, 70, 250, 250, true, 0xFFFF, 181 * 181},
      {250, 250, 70, 70, true, 0xFFFF, 181 * 181},
      {250, 70, 70, 250, true, 0xFFFF, 181 * 181},
      {69.6f, 70.4f, 250.4f, 249.6f, true, 0xFFFF, 181 * 181},  // to the nearest pixel
      {70, 70, 250, 250, false, 0xFFFF, 4 * 180},
      {250, 250, 70, 70, false, 0xFFFF, 4 * 180},
      {70, 70, 250, 250, false, 0xAAAA, 4 * 91 - 4},
      {70, 70, 250, 250, false, 0x8000, 4 * 12 - 1},  // every 16th pixel; only 70,70 shared
      {70, 70, 250, 250, false, 0x0000, 0},
      {5, 5, 5, 5, true, 0xFFFF, 1},
      {5, 5, 5, 5, false, 0xFFFF, 1},
      {10, 20, 10, 30, false, 0xFFFF, 11},
      {-10, -10, 5, 5, true, 0xFFFF, 6 * 6},
      {300, 310, 400, 400, true, 0xFFFF, 20 * 10},
      {-10, -10, 5, 5, false, 0xFFFF, 11},
      {-10, -10, 400, 400, false, 0xFFFF, 0},  // all four sides beyond the window
      {400, 400, 500, 500, true, 0xFFFF, 0},
      {-50, -50, -1, -1, true, 0xFFFF, 0},
      {-1e30f, -1e30f, 1e30f, 1e30f, true, 0xFFFF, WINDOW_WIDTH * WINDOW_HEIGHT},
      {-INFINITE, -INFINITE, INFINITE, INFINITE, true, 0xFFFF, WINDOW_WIDTH * WINDOW_HEIGHT},
      {NOT_A_NUMBER, 0, 10, 10, true, 0xFFFF, 0},
  };
  // For boxes partly outside, only the visible part counts. The outline from -10 to 5 shows 6
  // pixels of its right side and 6 of its bottom side, with 5,5 in both, which makes 11. The box
  // from 300,310 to 400,400 keeps 20 columns and 10 rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2
                 << (c.filled ? " filled " : " outline ") << std::hex << c.pattern);
    ResetAll();
    DrawBox(c.x1, c.y1, c.x2, c.y2, RED, c.filled, c.pattern);
    EXPECT_EQ(CountPixels(RED), c.pixels);
  }
}

TEST_F(WindowCoreTest, AnOutlineLiesOnTheFourSidesOnly) {
  DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
  // Goes through the whole picture, so a stray pixel inside or outside the box fails as surely as
  // a gap in a side.
  for (int y = 0; y < WINDOW_HEIGHT; ++y)
    for (int x = 0; x < WINDOW_WIDTH; ++x) {
      bool on_side = (x == 70 || x == 250) && y >= 70 && y <= 250;
      on_side = on_side || ((y == 70 || y == 250) && x >= 70 && x <= 250);
      ASSERT_EQ(Pixel(x, y), on_side ? WHITE : TEXT_BACKGROUND) << x << "," << y;
    }
}

// A side just past the edge would land on the next row's first pixel, or
// past the picture; it must not be drawn at all. A side on the edge pixels is.
TEST_F(WindowCoreTest, AnOutlineSideJustPastTheWindowsEdgeIsClipped) {
  // In memory x = 320 on row y is the same place as x = 0 on row y + 1, and x = -1 is the last
  // pixel of the row above. Clipping by the index alone would miss both. The last case lies
  // exactly on the edge pixels and must be drawn in full.
  struct Case {
    float x1, y1, x2, y2;
  } cases[] = {{100, 100, 320, 200}, {100, 100, 200, 320}, {-1, 100, 200, 200}, {0, 0, 319, 319}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    ResetAll();
    DrawBox(c.x1, c.y1, c.x2, c.y2, RED, false, 0xFFFF);
    const int left = int(c.x1), top = int(c.y1), right = int(c.x2), bottom = int(c.y2);
    for (int y = 0; y < WINDOW_HEIGHT; ++y)
      for (int x = 0; x < WINDOW_WIDTH; ++x) {
        // A side outside the window matches no x or y of the loops, so the expected picture simply
        // lacks it while the other sides keep their visible length.
        bool on_side = (x == left || x == right) && y >= top && y <= bottom;
        on_side = on_side || ((y == top || y == bottom) && x >= left && x <= right);
        ASSERT_EQ(Pixel(x, y), on_side ? RED : TEXT_BACKGROUND) << x << "," << y;
      }
    EXPECT_EQ(window_core.cursor_row, 1);
    EXPECT_EQ(window_core.cursor_column, 1);
    int first, last;
    ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
    EXPECT_EQ(first, top);
    // Changed rows are clipped too: a box whose bottom is 320 reports 319 as its last row.
    EXPECT_EQ(last, std::min(bottom, WINDOW_HEIGHT - 1));
  }
}

TEST_F(WindowCoreTest, AClippedOutlineKeepsItsPatternsPhase) {
  // The highest bit of the pattern belongs to the side's first pixel, so 0x1000 draws offsets 3,
  // 19, 35 and so on. Counted from the unclipped start at -3, these are x = 0, 16, 32 up to 96.
  // Restarting the pattern at the window's edge would put the first dot at x = 3.
  DrawBox(-3, 10, 100, 50, RED, false, 0x1000);  // the fourth pixel of every 16
  for (int x = 0; x < WINDOW_WIDTH; ++x)
    EXPECT_EQ(Pixel(x, 10) == RED, x <= 100 && x % 16 == 0) << x;
}

// Changed rows ------------------------------------------------------------------

TEST_F(WindowCoreTest, OnlyTheRowsABoxChangesAreTaken) {
  int first = -2, last = -2;
  EXPECT_FALSE(CoreTakeChangedRows(frame.data(), &first, &last));
  DrawBox(70, 100, 250, 120, GREEN, true, 0xFFFF);
  ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 120);
  EXPECT_EQ(frame, Picture());
  // A take ends the range it reports, so a second one with no drawing in between finds nothing.
  EXPECT_FALSE(CoreTakeChangedRows(frame.data(), &first, &last));
}

// Row 0 is a changed row like any other: what follows lower down extends the
// range and never drops the rows above.
TEST_F(WindowCoreTest, ChangesLowerDownKeepTheRangeThatStartsAtRowZero) {
  struct Case {
    const char* what;
    void (*first_change)();
  } cases[] = {
      {"a box on row 0", [] { DrawBox(10, 0, 20, 0, RED, true, 0xFFFF); }},
      {"text on row 1", [] { PrintText("A"); }},
      {"the screen lost", [] { CoreMarkAllChanged(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    // Gives the screen a colour that none of the cases draws, so a row left out of the take stays
    // grey and fails the comparison below.
    std::fill(frame.begin(), frame.end(), GREY);
    c.first_change();
    DrawBox(70, 150, 250, 160, GREEN, true, 0xFFFF);
    PrintText("\r\nB");
    int first, last;
    ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
    EXPECT_EQ(first, 0);
    // Only a lower bound, because the case of the lost screen reports rows down to 319 while the
    // other two end at the box's row 160.
    EXPECT_GE(last, 160);
    for (int y = 0; y <= last; ++y)
      ASSERT_TRUE(std::equal(frame.begin() + y * WINDOW_WIDTH,
                             frame.begin() + (y + 1) * WINDOW_WIDTH,
                             window_core.pixels + y * WINDOW_WIDTH))
          << "row " << y;
  }
}

TEST_F(WindowCoreTest, RedrawingTheSameSquareAndTextChangesNoRows) {
  // The second box overwrites the edge of the first, so for a moment the edge pixels differ from
  // the screen. Whether a row changed has to be judged by where the pixels end up, not by each
  // write.
  auto draw_square = [](uint32_t fill) {
    DrawBox(70, 70, 250, 250, fill, true, 0xFFFF);
    DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
  };
  int first, last;
  draw_square(GREY);
  PrintText("Low");
  ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));

  draw_square(GREY);  // the fill paints over the outline, which comes back
  PrintText("\rLow");
  EXPECT_FALSE(CoreTakeChangedRows(frame.data(), &first, &last));

  // The white outline fills rows 70 and 250 completely, and these look the same as before. Only
  // rows 71 to 249 contain pixels that went from grey to green.
  draw_square(GREEN);
  ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
  EXPECT_EQ(first, 71);  // the outline rows did not change
  EXPECT_EQ(last, 249);
  EXPECT_EQ(frame, Picture());
}

// The monitor redraws its square ten times a second: while it stands, the
// fill and the outline over it touch no pixel at all; any other box does.
TEST_F(WindowCoreTest, TheSquareRedrawnAsItStandsTouchesNoPixel) {
  auto changes = [] {
    std::lock_guard<std::mutex> hold(window_core.lock);
    return CorePictureChanges();
  };
  auto draw_square = [](float left, uint32_t fill) {
    DrawBox(left, 70, 250, 250, fill, true, 0xFFFF);
    DrawBox(left, 70, 250, 250, WHITE, false, 0xFFFF);
  };
  draw_square(70, GREY);
  const uint64_t standing = changes();
  draw_square(70, GREY);
  EXPECT_EQ(changes(), standing) << "the standing square was painted again";
  draw_square(71, GREY);
  EXPECT_NE(changes(), standing) << "a box at other corners was taken as standing";
  EXPECT_EQ(Pixel(70, 160), WHITE);  // the first square's left side is still there
  EXPECT_EQ(Pixel(71, 160), WHITE);
  EXPECT_EQ(Pixel(72, 160), GREY);
}

TEST_F(WindowCoreTest, AFillOverItsOwnColourMarksOnlyARowWithAPixelLeftToChange) {
  int first, last;
  DrawBox(70, 70, 250, 250, GREEN, true, 0xFFFF);
  ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
  // The left end, the middle and the right end of the filled run, so a comparison that skips
  // either end pixel is caught. The refill has one red pixel to replace and must report row 100
  // alone.
  for (int x : {70, 160, 250}) {
    SCOPED_TRACE(x);
    DrawBox(x, 100, x, 100, RED, true, 0xFFFF);
    ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
    DrawBox(70, 70, 250, 250, GREEN, true, 0xFFFF);
    ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(Pixel(x, 100), GREEN);
  }
}

// What a backend's present does: it takes the rows, which ends its request.
bool Present() {
  // Clears the flag but not the count in fake_presents_asked, so a test can still tell how many
  // requests there were in all. Returns false when no row had changed.
  int first, last;
  fake_present_asked = false;
  return CoreTakeChangedRows(frame.data(), &first, &last);
}

// The window thread sleeps at rest: a pass that redraws the same square asks
// it for nothing, and a real change asks once until the rows are taken.
TEST_F(WindowCoreTest, APresentIsAskedForOnlyWhenADifferenceFromTheScreenStands) {
  auto fill = [](uint32_t color) { DrawBox(70, 70, 250, 250, color, true, 0xFFFF); };
  auto outline = [] { DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF); };
  fill(GREY);
  outline();
  EXPECT_TRUE(fake_present_asked) << "the outline did not undo the fill";
  PrintText("Low");
  EXPECT_EQ(fake_presents_asked, 1);
  ASSERT_TRUE(Present());

  // Each pass ends with the picture equal to the screen, so the count must stay at 1 although the
  // fill changed the edge pixels for a moment.
  for (int pass = 0; pass < 3; ++pass) {  // at rest
    fill(GREY);  // paints over the outline
    outline();  // puts back what the screen shows
    PrintText("\rLow");
    EXPECT_EQ(PollKey(), "");
    Pause(100);
  }
  EXPECT_EQ(fake_presents_asked, 1);

  // The fill alone asks for nothing yet, since the next call might undo it. The outline call is
  // the point where the green interior is known to stand, and the later text adds no second
  // request before the rows are taken.
  fill(GREEN);
  EXPECT_FALSE(fake_present_asked) << "a single drawing call waits for the next call";
  outline();
  EXPECT_TRUE(fake_present_asked);
  PrintText("High");
  EXPECT_EQ(fake_presents_asked, 2) << "one request for a run of changes";
  ASSERT_TRUE(Present());
  EXPECT_EQ(frame, Picture());
}

// A request taken back because the drawing undid itself leaves the next real
// change to ask again.
TEST_F(WindowCoreTest, AfterARequestWasTakenBackTheNextChangeAsksAgain) {
  DrawBox(10, 10, 20, 20, RED, true, 0xFFFF);
  DrawBox(30, 30, 40, 40, RED, true, 0xFFFF);
  ASSERT_TRUE(fake_present_asked);
  DrawBox(10, 10, 20, 20, TEXT_BACKGROUND, true, 0xFFFF);
  DrawBox(30, 30, 40, 40, TEXT_BACKGROUND, true, 0xFFFF);
  ASSERT_FALSE(fake_present_asked) << "the screen already shows this picture";
  DrawBox(50, 50, 60, 60, GREEN, true, 0xFFFF);
  DrawBox(70, 70, 80, 80, GREEN, true, 0xFFFF);
  EXPECT_TRUE(fake_present_asked);
  EXPECT_EQ(fake_presents_asked, 2);
  ASSERT_TRUE(Present());
  EXPECT_EQ(frame, Picture());
}

TEST_F(WindowCoreTest, ADifferenceLeftByTheLastDrawingIsAskedForByAnyOtherCall) {
  int32_t x, y, wheel, buttons, clip;
  // Calls that draw nothing but still have to ask for what the last drawing left. Pause comes
  // twice, once long enough to test the key flag and once too short for that.
  const std::vector<std::function<void()>> calls = {
      [] { PollKey(); },
      [&] { PollMouse(&x, &y, &wheel, &buttons, &clip); },
      [] { Pause(100); },
      [] { Pause(20); },
  };
  uint32_t color = GREEN;
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // Switches colour on each round. Filling with the colour already on the screen would leave no
    // difference to ask for.
    color = color == GREEN ? GREY : GREEN;
    DrawBox(70, 70, 250, 250, color, true, 0xFFFF);
    EXPECT_FALSE(fake_present_asked);
    calls[i]();
    EXPECT_TRUE(fake_present_asked);
    ASSERT_TRUE(Present());
  }
  // A drawing taken back before the next call asks for nothing.
  DrawBox(10, 10, 20, 20, RED, true, 0xFFFF);
  // The area was background before the red box, so this second box restores it, and the poll that
  // follows finds no difference.
  DrawBox(10, 10, 20, 20, TEXT_BACKGROUND, true, 0xFFFF);
  PollKey();
  EXPECT_FALSE(fake_present_asked);
}

TEST_F(WindowCoreTest, AScrollAsksForAPresentOfTheWholePicture) {
  PrintText("x");  // on row 1
  PollKey();
  ASSERT_TRUE(Present());
  // From row 1, 39 of the 40 line feeds bring the cursor to row 40, and the last one scrolls.
  PrintText(std::string(TEXT_ROWS, '\n'));  // one scroll: row 1 goes
  EXPECT_FALSE(CellShows(1, 1, 'x'));
  PollKey();
  EXPECT_TRUE(fake_present_asked);
  int first, last;
  ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, WINDOW_HEIGHT - 1);
  EXPECT_EQ(frame, Picture());
}

// A refill looks only at what was drawn over its run since the last fill;
// whatever drew there, the refill must cover it all.
TEST_F(WindowCoreTest, ARefillPaintsOverEverythingDrawnSinceTheLastFill) {
  // Covers different sizes and places of damage: the ends of the run, one pixel, many separate
  // pixels, a block, and text. The text fills 11 rows, that is y 0 to 87, and so overlaps the
  // square's rows 70 to 87.
  const std::vector<std::pair<const char*, std::function<void()>>> draws = {
      {"outline on the run's ends", [] { DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF); }},
      {"one pixel inside", [] { DrawBox(160, 100, 160, 100, RED, false, 0xFFFF); }},
      {"a dotted line, many pixels", [] { DrawBox(70, 100, 250, 100, RED, false, 0xAAAA); }},
      {"a smaller fill", [] { DrawBox(100, 100, 120, 120, RED, true, 0xFFFF); }},
      {"text over the square", [] { PrintText(std::string(11 * TEXT_COLUMNS, 'W')); }},
  };
  for (const auto& [name, draw] : draws) {
    SCOPED_TRACE(name);
    ResetAll();
    DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
    draw();
    DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
    // The full count is reached only if no pixel of the drawing in between is left inside the
    // square.
    EXPECT_EQ(CountPixels(GREY), 181 * 181);
    ASSERT_TRUE(Present());
    EXPECT_EQ(frame, Picture());
  }
}

// The square as the design draws it on black: fill inside, the edge pixels
// (x or y on 70 or 250) in edge(x, y); text and other drawings left out.
std::vector<uint32_t> SquareOnBlack(uint32_t fill, const std::function<uint32_t(int, int)>& edge) {
  std::vector<uint32_t> picture(WINDOW_WIDTH * WINDOW_HEIGHT, TEXT_BACKGROUND);
  for (int y = 70; y <= 250; ++y)
    for (int x = 70; x <= 250; ++x) {
      bool on_edge = x == 70 || x == 250 || y == 70 || y == 250;
      picture[y * WINDOW_WIDTH + x] = on_edge ? edge(x, y) : fill;
    }
  return picture;
}

// A square redrawn over itself as it stands is the costliest thing at rest,
// and the cheapest path there must still give exactly the design's picture,
// on the screen as well, whatever came between and whatever follows.
// Something drawn between the fill and the outline: the square does not
// stand as a fill and an outline alone, and its next fill paints over it.
TEST_F(WindowCoreTest, AFillPaintsOverWhatWasDrawnInsideTheSquareBeforeItsOutline) {
  DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
  DrawBox(100, 100, 110, 110, RED, false, 0xFFFF);
  DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
  DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
  DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
  EXPECT_EQ(Pixel(100, 100), GREY);
  EXPECT_EQ(CountPixels(RED), 0);
}

// A square redrawn over itself as it stands is the costliest thing at rest,
// and the cheapest path there must still give exactly the design's picture,
// on the screen as well, whatever came between and whatever follows.
TEST_F(WindowCoreTest, ASquareRedrawnOverItselfShowsExactlyWhatWasDrawn) {
  auto white = [](int, int) { return WHITE; };
  auto grey = [](int, int) { return GREY; };
  struct Case {
    const char* what;
    // Runs before the rows are taken, so its effect is already on the screen when the second
    // drawing starts.
    std::function<void()> between;  // after a pass of grey, white
    std::function<void()> then;  // drawn after it
    uint32_t fill;
    std::function<uint32_t(int, int)> edge;
    // Tells whether the final picture differs from the one last taken. Filling twice and then
    // outlining gives false, as the result equals what the screen shows.
    bool present_asked;  // by the end of then
  } cases[] = {
      {"the same pass again", [] {},
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
       },
       GREY, white, false},
      {"a pixel drawn inside, then the pass",
       [] { DrawBox(160, 100, 160, 100, RED, true, 0xFFFF); },
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
       },
       GREY, white, true},
      {"the picture reset, then the pass", [] { CoreReset(); },
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
       },
       GREY, white, true},
      {"a pixel drawn on the outline, then the pass",
       [] { DrawBox(70, 100, 70, 100, RED, false, 0xFFFF); },
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
       },
       GREY, white, true},
      {"the fill, then a key poll", [] {},
       [] {
         // With no outline after it, the fill has to stand: the edge turns from white to grey, and
         // the poll is what asks for the present.
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         PollKey();
       },
       GREY, grey, true},
      {"the fill, then a mouse poll", [] {},
       [] {
         int32_t x, y, wheel, buttons, clip;
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         PollMouse(&x, &y, &wheel, &buttons, &clip);
       },
       GREY, grey, true},
      {"the fill, then an outline of another colour", [] {},
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, RED, false, 0xFFFF);
       },
       GREY, [](int, int) { return RED; }, true},
      {"the fill, then a dotted outline", [] {},
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0x8000);
       },
       GREY,
       [](int x, int y) {
         // Each side counts its dots from its own top or left end, so 250,70 is dotted as the
         // start of the right side although it is no dot of the top side.
         bool dotted = ((y == 70 || y == 250) && (x - 70) % 16 == 0) ||
                       ((x == 70 || x == 250) && (y - 70) % 16 == 0);
         return dotted ? WHITE : GREY;
       },
       true},
      {"the fill, then an outline one pixel larger", [] {},
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         // A black outline around the square changes nothing on the black background. It must not
         // be mistaken for the outline that would cover the fill's edge, so the edge stays grey.
         DrawBox(69, 69, 251, 251, 0xFF000000, false, 0xFFFF);
       },
       GREY, grey, true},
      {"the fill twice, then the outline", [] {},
       [] {
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
       },
       GREY, white, false},
      {"another colour", [] {},
       [] {
         DrawBox(70, 70, 250, 250, GREEN, true, 0xFFFF);
         DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
       },
       GREEN, white, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    DrawBox(70, 70, 250, 250, GREY, true, 0xFFFF);
    DrawBox(70, 70, 250, 250, WHITE, false, 0xFFFF);
    c.between();
    // Puts the first pass and whatever came between on the screen, so that present_asked is judged
    // against that picture alone.
    ASSERT_TRUE(Present());
    c.then();
    EXPECT_EQ(fake_present_asked, c.present_asked);
    // The result is not checked, because in the cases that end where they began there is no row to
    // take.
    Present();  // the window thread takes the rows before anyone else looks
    const std::vector<uint32_t> expected = SquareOnBlack(c.fill, c.edge);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(Picture(), expected);
  }
}

TEST_F(WindowCoreTest, ARefillAfterAScrollPaintsTheRowsThatMovedIn) {
  DrawBox(0, 0, 319, 7, GREY, true, 0xFFFF);  // the top text row
  // The scroll replaces the grey row without any drawing call over it. A refill that trusted its
  // record of the last fill would skip these pixels, so the scroll has to count as a change to
  // them.
  PrintText(std::string(TEXT_ROWS, '\n'));  // one scroll: black moves up into it
  ASSERT_EQ(CountPixels(GREY), 0);
  DrawBox(0, 0, 319, 7, GREY, true, 0xFFFF);
  EXPECT_EQ(CountPixels(GREY), WINDOW_WIDTH * CELL_SIZE);
}

// A fill, then the whole picture rewritten (a scroll, a reset), then the
// outline: the outline does not lie over the fill any more, and the passes
// after it must still paint the square whole.
TEST_F(WindowCoreTest, ASquareOutlinedAfterThePictureMovedUnderItsFillIsPaintedWhole) {
  struct Case {
    const char* what;
    std::function<void()> rewrite;
    int moved_up;  // pixel rows the fill moved up by
  } cases[] = {
      {"a line end on row 40 scrolls",
       [] {
         PrintText(std::string(TEXT_ROWS - 1, '\n'));
         PrintText("\n");
       },
       8},
      {"the picture reset", [] { CoreReset(); }, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t fill : {0xFF008000u, 0xFF404040u}) {
      SCOPED_TRACE(std::string(c.what) + (fill == 0xFF008000u ? ", green" : ", grey"));
      ResetAll();
      DrawBox(70, 70, 250, 250, fill, true, 0xFFFF);
      c.rewrite();
      DrawBox(70, 70, 250, 250, 0xFFFFFFFF, false, 0xFFFF);
      for (int pass = 0; pass < 2; ++pass) {
        DrawBox(70, 70, 250, 250, fill, true, 0xFFFF);
        DrawBox(70, 70, 250, 250, 0xFFFFFFFF, false, 0xFFFF);
        PollKey();
      }
      Present();
      // Black, what of the old fill the scroll left above the square, and
      // the square: the fill inside, white on rows and columns 70 and 250.
      std::vector<uint32_t> expected(WINDOW_WIDTH * WINDOW_HEIGHT, 0xFF000000);
      for (int y = 70 - c.moved_up; y < 70; ++y)
        for (int x = 70; x <= 250; ++x) expected[y * WINDOW_WIDTH + x] = fill;
      for (int y = 70; y <= 250; ++y)
        for (int x = 70; x <= 250; ++x) {
          bool on_edge = x == 70 || x == 250 || y == 70 || y == 250;
          expected[y * WINDOW_WIDTH + x] = on_edge ? 0xFFFFFFFF : fill;
        }
      auto wrong = [&](const std::vector<uint32_t>& picture) {
        return std::inner_product(picture.begin(), picture.end(), expected.begin(), 0,
                                  std::plus<>(), std::not_equal_to<>());
      };
      EXPECT_EQ(wrong(Picture()), 0) << "pixels not as drawn";
      EXPECT_EQ(wrong(frame), 0) << "pixels on the screen not as drawn";
    }
  }
}

TEST_F(WindowCoreTest, AfterTheScreenIsLostEveryRowIsTakenAgain) {
  // Makes the screen differ from the core's idea of it, as when its contents are lost. Only the
  // mark tells the core to hand out rows whose pixels it did not change.
  std::fill(frame.begin(), frame.end(), RED);
  CoreMarkAllChanged();
  int first, last;
  ASSERT_TRUE(CoreTakeChangedRows(frame.data(), &first, &last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, WINDOW_HEIGHT - 1);
  EXPECT_EQ(frame, Picture());
  EXPECT_FALSE(CoreTakeChangedRows(frame.data(), &first, &last));
}

// Pause -------------------------------------------------------------------------

TEST_F(WindowCoreTest, APauseWithoutAKeySleepsAsItsDurationSays) {
  // Below 100 ms a pause is one sleep; from 100 ms on it is cut into steps of 50 ms with the rest
  // at the end, so 149 gives 50, 50 and 49. Zero and the negative values here do not sleep at all.
  struct Case {
    int32_t ms;
    std::vector<uint32_t> sleeps;
  } cases[] = {
      {0, {}},
      {-5, {}},
      {INT32_MIN, {}},
      {1, {1}},
      {50, {50}},
      {99, {99}},
      {100, {50, 50}},
      {101, {50, 50, 1}},
      {149, {50, 50, 49}},
      {150, {50, 50, 50}},
      {10000, std::vector<uint32_t>(200, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    ResetAll();
    Pause(c.ms);
    EXPECT_EQ(fake_clock.sleeps, c.sleeps);
  }
}

// A real sleep overruns a little, up to a millisecond; over the 200 steps of
// the error pause that would add up.
TEST_F(WindowCoreTest, ALongPauseEndsOnTimeThoughEverySleepOverruns) {
  // If each of the 200 steps slept a full 50 ms, an overrun of 1.2 ms would add up to 240 ms. The
  // pause therefore has to be measured against the clock, and it may end late by no more than
  // about one overrun and one millisecond.
  for (double overrun_s : {0.0003, 0.0012}) {
    SCOPED_TRACE(overrun_s);
    ResetAll();
    fake_clock.on_sleep = [overrun_s](uint32_t) { fake_clock.now_seconds += overrun_s; };
    Pause(10000);
    EXPECT_GE(FakeElapsedSeconds(), 10.0);
    EXPECT_LT(FakeElapsedSeconds(), 10.0 + 1e-3 + overrun_s);
  }
}

TEST_F(WindowCoreTest, AKeyBeforeAPauseEndsItAtOnceOnlyFrom100MsOn) {
  struct Case {
    int32_t ms;
    std::vector<uint32_t> sleeps;
    // True where the pause looks at the flag, and so both returns at once and clears it. In the
    // other cases the flag is still set afterwards. Either way the key stays queued for PollKey.
    bool tests_flag;
  } cases[] = {
      {-1, {}, true},  {100, {}, true}, {10000, {}, true}, {99, {99}, false},
      {1, {1}, false}, {0, {}, false},  {-5, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    ResetAll();
    CorePushKey("q");
    Pause(c.ms);
    EXPECT_EQ(fake_clock.sleeps, c.sleeps);
    EXPECT_EQ(KeyHit(), !c.tests_flag);
    EXPECT_EQ(PollKey(), "q");
  }
}

// The flag is tested before each 50 ms step but the last. A key arriving
// during a step is seen by the next test, if one is left; otherwise the pause
// runs out and the flag stays set.
TEST_F(WindowCoreTest, APauseTestsTheFlagOnceForEachStepButTheLast) {
  struct Case {
    int32_t ms;
    size_t tests;
  } cases[] = {{100, 1}, {150, 2}, {10000, 199}};
  for (const Case& c : cases) {
    const size_t steps = c.tests + 1;
    // Tries a key in each step in turn. For 150 ms there are three steps and two tests: a key in
    // step 1 is seen before step 2 and ends the pause after one sleep, while a key in step 2 or 3
    // comes after the last test.
    for (size_t step = 1; step <= steps; ++step) {
      SCOPED_TRACE(testing::Message() << c.ms << " ms, key in step " << step);
      ResetAll();
      fake_clock.on_sleep = [step](uint32_t) {
        // The fake clock has already recorded the current sleep when it calls this, so a size
        // equal to step means that this step is the one under way.
        if (fake_clock.sleeps.size() == step) CorePushKey("k");
      };
      Pause(c.ms);
      bool seen = step < c.tests;
      EXPECT_EQ(fake_clock.sleeps.size(), seen ? step : steps);
      EXPECT_EQ(KeyHit(), !seen);
      EXPECT_EQ(PollKey(), "k");
    }
  }
}

TEST_F(WindowCoreTest, APauseOfMinusOneWaitsUntilAKeyComes) {
  // Without a key this pause would not end, so the hook has to push one. It arrives during the
  // third sleep and is seen before a fourth.
  fake_clock.on_sleep = [](uint32_t) {
    if (fake_clock.sleeps.size() == 3) CorePushKey("k");
  };
  Pause(-1);
  EXPECT_EQ(fake_clock.sleeps, (std::vector<uint32_t>{50, 50, 50}));
  EXPECT_EQ(PollKey(), "k");
}

TEST_F(WindowCoreTest, APauseNeverSleepsHoldingTheLock) {
  // A short pause, a stepped one and one without an end, so each way of sleeping is checked for
  // the lock.
  for (int32_t ms : {50, 250, -1}) {
    SCOPED_TRACE(ms);
    ResetAll();
    int sleeps_with_lock_held = 0;
    fake_clock.on_sleep = [&](uint32_t) {
      if (!LockIsFree()) ++sleeps_with_lock_held;
      if (fake_clock.sleeps.size() == 2) CorePushKey("k");  // ends the -1 pause
    };
    Pause(ms);
    // Makes sure that the hook ran; with no sleep at all, a count of 0 held locks would prove
    // nothing.
    EXPECT_FALSE(fake_clock.sleeps.empty());
    EXPECT_EQ(sleeps_with_lock_held, 0);
  }
}

// Title -------------------------------------------------------------------------

TEST(WindowTitle, IsTheFileNameWithoutItsLastExtension) {
  // Both slashes separate directories on any platform, and only the last dot of the file name
  // starts an extension. A name that begins with its only dot is therefore all extension and gives
  // an empty title.
  struct Case {
    std::string path, title;
  } cases[] = {
      {"/usr/local/bin/hoverlink", "hoverlink"},
      {"C:\\tools\\hoverlink.exe", "hoverlink"},
      {"C:/tools\\mixed/hoverlink.exe", "hoverlink"},
      {"hoverlink.exe", "hoverlink"},
      {"hoverlink", "hoverlink"},
      {"D:\\apps\\hover.link.v2.exe", "hover.link.v2"},
      {"/opt/v1.2/hoverlink", "hoverlink"},  // a dot in the directory is not an extension
      {"/opt/.hoverlink", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowTitle(c.path), c.title) << c.path;
}

TEST_F(WindowCoreTest, WithoutAWindowOneLineSaysWhyAndTheCloseKeyEndsTheProgram) {
  told_lines.clear();
  CoreReportNoWindow("hoverlink", "no X server");
  EXPECT_EQ(told_lines, std::vector<std::string>{"hoverlink: no window: no X server"});
  EXPECT_EQ(PollKey(), "\xFFk");
  EXPECT_EQ(PollKey(), "");
}

TEST_F(WindowCoreTest, AWindowSystemThatGivesNoReasonStillGetsAWordedLine) {
  told_lines.clear();
  CoreReportNoWindow("hoverlink", "");
  EXPECT_EQ(told_lines,
            std::vector<std::string>{"hoverlink: no window: the window system gave no reason"});
}

// Threads -----------------------------------------------------------------------

// The window thread feeds keys and the pointer while the program's thread polls,
// draws and prints; each poll must see a whole, consistent state.
TEST_F(WindowCoreTest, TheWindowThreadAndTheProgramThreadShareTheCoreSafely) {
  constexpr int PASSES = 300;
  std::atomic<bool> passes_done = false;
  int keys_pushed = 0;
  std::thread window_thread([&] {
    // Goes on until the passes are done and at least 20 keys were pushed, so there are more keys
    // than the buffer's 15 places even if this thread starts late. The plain counter is read by
    // the other thread only after the join.
    for (; !passes_done || keys_pushed < 20; ++keys_pushed) {
      int32_t position = keys_pushed % WINDOW_WIDTH;
      // Both coordinates get the same value, so a poll that mixed two updates would show up as x
      // different from y. Every third update makes the pointer unreportable.
      CoreSetPointer(keys_pushed % 3 != 0, position, position);
      CorePushKey(std::to_string(keys_pushed));
    }
  });

  int last_key = -1;
  auto take_keys = [&] {
    for (std::string key = PollKey(); !key.empty(); key = PollKey()) {
      int number = std::stoi(key);
      // The numbers may have gaps, as a full buffer drops its oldest keys, but they must not
      // repeat or go back.
      EXPECT_GT(number, last_key);
      last_key = number;
    }
  };
  for (int pass = 0; pass < PASSES; ++pass) {
    int32_t x, y, wheel, buttons, clip;
    if (PollMouse(&x, &y, &wheel, &buttons, &clip) == 0) {
      EXPECT_EQ(x, y);
    } else {
      EXPECT_EQ(x, -1);
      EXPECT_EQ(y, -1);
      EXPECT_EQ(clip, -1);
    }
    take_keys();
    // The colour changes with each pass, so there are real changes to draw and take while the
    // other thread works.
    DrawBox(70, 70, 250, 250, (pass % 2) ? GREEN : GREY, true, 0xFFFF);
    PrintText("x");
    int first, last;
    CoreTakeChangedRows(frame.data(), &first, &last);
  }
  // The order matters: the flag lets the window thread finish, the join makes its counter
  // readable, and the last take_keys empties what it pushed after the final pass.
  passes_done = true;
  window_thread.join();
  take_keys();
  EXPECT_EQ(last_key, keys_pushed - 1);  // the newest key is never the one dropped
}
}  // namespace
