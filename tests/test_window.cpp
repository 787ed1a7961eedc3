// The window device on a real display. Driven by tests/window/window_smoke.sh, which sets
// GRUPMARK_WINDOW_SMOKE to an output directory, starts a display and types at the window;
// skipped otherwise. The script and this test meet through marker files in that directory.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/picture_display.h"
#include "picture/picture_render.h"
#include "picture_marking/shown_picture.h"
#include "platform/host/compositor/picture_screen.h"
#include "platform/host/host_private.h"
#include "platform/host/screenshot.h"
#include "platform/host/window/window_state.h"
#include "platform/machine/dropped_files.h"
#include "platform/machine/graphics_text.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/mouse_driver.h"
#include "platform/machine/runtime.h"
#include "platform/machine/video.h"
#include "tests/picture_fixtures.h"

namespace {

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

void Touch(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f) std::fclose(f);
}

// Polls and presents until done() holds or about timeoutMs have passed.
template <typename Done>
bool PumpUntil(Done done, int timeoutMs) {
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs);
  while (!done()) {
    if (SDL_GetTicks64() > end) return false;
    WindowPoll(20);
    WindowPresent();
  }
  return true;
}

std::uint8_t Quadrant(int x, int y) {
  static const std::uint8_t kColors[4] = {4, 2, 14, 15};  // red, green, yellow, white
  return kColors[(y >= 240 ? 2 : 0) + (x >= 320 ? 1 : 0)];
}

TEST(WindowDevice, OnARealDisplay) {
  const char* out = std::getenv("GRUPMARK_WINDOW_SMOKE");
  if (out == nullptr) GTEST_SKIP() << "run by window_smoke.sh";
  const std::string dir = out;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_TRUE(WindowStart(MachineConfig)) << SDL_GetError();
  // A tone opens SDL's dummy sound device here, which closes again soon after the tone ends:
  // an open device's thread would wake the waiting program for every buffer.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WindowTone(440);
  WindowTone(0);
  EXPECT_NE(AudioCloseDueNs(), 0) << "no device opened";
  const Uint64 toneOff = SDL_GetTicks64();
  EXPECT_TRUE(PumpUntil([] { return AudioCloseDueNs() == 0; }, 2000));
  EXPECT_LT(SDL_GetTicks64() - toneOff, 500u);

  // Text mode: white on blue, letterboxed.
  Video.graphics = false;
  for (auto& row : TextScreen.cells)
    for (TextCell& cell : row) cell = TextCell{' ', 0x1F};
  for (TextCell& cell : TextScreen.cells[12]) cell = TextCell{'#', 0x1F};
  Video.changed = true;
  WindowPresent();
  Touch(dir + "/text-shown");
  ASSERT_TRUE(PumpUntil([&] { return Exists(dir + "/text-seen"); }, 20000));

  // Graphics: four coloured quadrants.
  Video.graphics = true;
  Video.mode = &AdapterData(Adapter::Vga);
  Video.width = 640;
  Video.height = 480;
  Video.pixels.resize(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      Video.pixels[static_cast<std::size_t>(y * 640 + x)] = Quadrant(x, y);
  MarkScreenChanged(0, 479);
  MouseDriver.maxX = 639;
  MouseDriver.maxY = 479;
  WindowPresent();
  Touch(dir + "/graphics-shown");

  // The script moves the pointer, holds the left button and types: Up a Ctrl+B Alt+X Enter,
  // then Print Screen, then "done".
  std::vector<int> keys;
  const bool typed = PumpUntil(
      [&] {
        while (!KeyBufferEmpty()) keys.push_back(PopKey());
        return Exists(dir + "/keys-sent") && Exists(dir + "/grupmark-0001.png");
      },
      20000);
  PumpUntil([] { return false; }, 200);  // let the last events arrive
  while (!KeyBufferEmpty()) keys.push_back(PopKey());
  EXPECT_TRUE(typed);
  EXPECT_EQ(keys, (std::vector<int>{0, 72, 97, 2, 0, 45, 13}));
  EXPECT_EQ(MouseDriver.x, 300);
  EXPECT_EQ(MouseDriver.y, 200);
  EXPECT_EQ(MouseDriver.buttons, 1);

  int width = 0, height = 0;
  std::vector<std::uint8_t> saved;
  ASSERT_TRUE(LoadPngIndices(dir + "/grupmark-0001.png", width, height, saved));
  EXPECT_EQ(saved, Video.pixels);

  // Mouse function 4 places the host pointer; its motion comes back as the same position.
  WindowMousePlaced(123, 77);
  EXPECT_TRUE(PumpUntil([] { return MouseDriver.x == 123 && MouseDriver.y == 77; }, 3000))
      << MouseDriver.x << "," << MouseDriver.y;
  // The next frame takes the placement along: the host pointer is there once it is sent.
  WindowMousePlaced(200, 150);
  Video.pixels[0] ^= 1;
  MarkScreenChanged(0, 0);
  WindowPresent();
  int pointerX = 0, pointerY = 0, windowX = 0, windowY = 0;
  SDL_GetGlobalMouseState(&pointerX, &pointerY);
  SDL_GetWindowPosition(Win.window, &windowX, &windowY);
  EXPECT_EQ((pointerX - windowX) / Win.scale, 200);
  EXPECT_EQ((pointerY - windowY) / Win.scale, 150);
  EXPECT_TRUE(PumpUntil([] { return MouseDriver.x == 200 && MouseDriver.y == 150; }, 3000));

  // A picture dropped on the window opens only while the program takes drops; then the
  // window composes the screen over it.
  TestImage paper;
  paper.width = 1280;
  paper.height = 960;
  paper.pixels.assign(1280 * 960, 0x808080);
  const std::string picture = dir + "/dropped.png";
  const std::vector<unsigned char> png = EncodePng(paper, 23622);
  FILE* file = std::fopen(picture.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);
  auto drop = [&] {
    SDL_Event event{};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(picture.c_str());
    SDL_PushEvent(&event);
    WindowPoll(0);
  };
  // The window queues the dropped file for the program, which decides what it means.
  drop();
  ASSERT_TRUE(DroppedFileWaiting());
  EXPECT_EQ(TakeDroppedFile(), picture);
  EXPECT_FALSE(DroppedFileWaiting());
  std::string reason;
  ASSERT_TRUE(OpenShownPicture(picture, reason)) << reason;
  WindowPresent();
  const auto* surface = static_cast<const std::uint32_t*>(Win.surface->pixels);
  // The quadrants drawn above are not black, so each shows the inverse of the grey picture.
  const std::uint32_t shown = surface[10 * (Win.surface->pitch / 4) + 10] & 0xFFFFFF;
  EXPECT_EQ(shown, picture::InvertPushed(0x808080)) << std::hex << shown;
  EXPECT_STREQ(SDL_GetWindowTitle(Win.window), "Grupmark - dropped.png - 600 dpi from the file");

  // A calibre shows as a circle of its diameter about the intersection, each pixel the inverse
  // of what lay there, and leaves the window as it was when it goes.
  const int pitch = Win.surface->pitch / 4, k = Win.scale;
  const std::vector<std::uint32_t> before(surface, surface + pitch * Win.surface->h);
  ShownPicture.calibre = 7.62;
  HandShownPictureToHost();
  picture::Display.intersectionX = 300;
  picture::Display.intersectionY = 200;
  WindowPresent();
  const double radius = 7.62 / 2 / ShownPicture.view.factor * k;
  const double cx = 300 * k + (k - 1) / 2.0, cy = 200 * k + (k - 1) / 2.0;
  int changed = 0;
  for (int y = 0; y < Win.surface->h; ++y)
    for (int x = 0; x < Win.surface->w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * pitch + x;
      if (surface[i] == before[i]) continue;
      ++changed;
      EXPECT_EQ(surface[i] & 0xFFFFFF, picture::InvertPushed(before[i]) & 0xFFFFFF);
      EXPECT_NEAR(std::hypot(x - cx, y - cy), radius, 1.2) << x << "," << y;
    }
  EXPECT_GT(changed, 2 * 3.14 * radius * 0.9);
  // Print Screen saves it as the window shows it.
  const std::vector<std::uint32_t> printed = ComposePictureScreen(k);
  int printedDiffers = 0;
  for (int y = 0; y < Win.surface->h; ++y)
    for (int x = 0; x < Win.surface->w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * pitch + x;
      const std::uint32_t onWindow = surface[i] & 0xFFFFFF;
      if (surface[i] != before[i] &&
          (printed[static_cast<std::size_t>(y) * Win.surface->w + x] & 0xFFFFFF) != onWindow)
        ++printedDiffers;
    }
  EXPECT_EQ(printedDiffers, 0);
  ShownPicture.calibre = 0;
  HandShownPictureToHost();
  WindowPresent();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), surface));

  // Text over the picture is on a dimmed ground, the blanks between its words too; the blanks
  // that clear a row after it leave the picture as it was, and so does a row cleared whole.
  const int textRow = 20, cellHeight = Video.mode->cellHeight;
  const auto cellShown = [&](int column) {
    std::vector<std::uint32_t> cell;
    for (int y = textRow * cellHeight * k; y < (textRow + 1) * cellHeight * k; ++y)
      for (int x = column * 8 * k; x < (column + 1) * 8 * k; ++x)
        cell.push_back(surface[static_cast<std::size_t>(y) * pitch + x] & 0xFFFFFF);
    return cell;
  };
  const std::vector<std::uint32_t> plainGrey(static_cast<std::size_t>(8 * k * cellHeight * k),
                                             0x808080);
  const std::string text = "ab  cd";
  for (int column = 0; column < 40; ++column)
    DrawGlyphCell(
        column, textRow,
        static_cast<std::uint8_t>(column < 6 ? text[static_cast<std::size_t>(column)] : ' '), 15,
        0);
  WindowPresent();
  EXPECT_NE(cellShown(3), plainGrey);
  EXPECT_EQ(cellShown(10), plainGrey);
  for (int column = 0; column < 40; ++column) DrawGlyphCell(column, textRow, ' ', 15, 0);
  WindowPresent();
  EXPECT_EQ(cellShown(3), plainGrey);
  EXPECT_EQ(cellShown(0), plainGrey);

  // Closing the window is Ctrl-Break.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  WindowPoll(0);
  EXPECT_TRUE(BreakPending());

  WindowShutdown();
  WindowShutdown();
}

}  // namespace
