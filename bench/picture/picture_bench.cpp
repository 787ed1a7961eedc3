// Figures of the picture library on a 24-megapixel JPEG: opening it through LoadPicture
// against decoding it alone with libjpeg, the peak memory of each (every run in a fresh child
// process), the whole view at 1280 x 960, zoom and pan steps, the view through a tilted
// sheet's plane, the loupe and the compose step.
// Usage: grupmark_picture_bench [--smoke] [--keep FILE]
//   --smoke      a smaller picture, few repetitions: checks that the benchmark runs
//   --keep FILE  writes the JPEG to FILE (and leaves it) instead of a temporary file
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "picture/picture_file.h"
#include "picture/picture_loading.h"
#include "picture/picture_render.h"
#include "picture/picture_view.h"
#include "plane/plane_view.h"
#include "plane/target_plane.h"

namespace {

// 24 megapixels, 3:2 like a camera's; a quarter of each side for a smoke run.
int gWidth = 6000, gHeight = 4000;

// Steady clock in seconds, so a change of the system time cannot stretch or shrink a measured
// span. The value means something only as a difference between two calls in the same process,
// which is why a child sends back spans and not its start time.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads the high-water mark of this process's resident memory, which Linux gives in kB on the
// VmHWM line. The mark does not fall when memory is freed, so it can be read after the work is
// over. It returns -1 when the status file cannot be opened or has no such line.
long PeakKilobytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kilobytes = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return kilobytes;
}

// A photographed target: paper lit unevenly, grain, black rings and a few holes.
void WriteTestJpeg(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard error manager prints the message and exits the process on a fatal error, so no
  // libjpeg call here needs its result checked.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = gWidth;
  cinfo.image_height = gHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also reset quality and
  // density, so both of those have to come after this call.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.density_unit = 1;
  cinfo.X_density = cinfo.Y_density = 600;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(3 * gWidth);
  // A fixed seed and a plain 32-bit generator give the same grain in each run, so the JPEG's
  // content and size stay comparable between runs.
  std::uint32_t noise = 12345;
  for (int y = 0; y < gHeight; ++y) {
    for (int x = 0; x < gWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const double light = 200 + 40 * std::sin(x * 0.0007) * std::cos(y * 0.0009);
      // The top four bits give 0 to 15, so the grain is -8 to 7. With light between 160 and 240
      // the paper lies between 152 and 247 and does not reach the clamp. The high bits are used
      // because the low bits of such a generator repeat after a short period.
      double value = light + static_cast<double>(noise >> 28) - 8;
      const double d = std::hypot(x - 3000.0, y - 2000.0);
      // The first 300 pixels around the centre are solid black. Beyond them a ring 12 pixels wide
      // starts at each multiple of 300: d = 605 leaves 5 and is dark, d = 620 leaves 20 and stays
      // paper. The three noise bits keep the black at 25 to 32, not flat.
      if (d < 300 || std::fmod(d, 300) < 12) value = 25 + (noise >> 29);
      for (int hole = 0; hole < 5; ++hole)
        if (std::hypot(x - 2500.0 - 230 * hole, y - 1700.0 - 140 * hole) < 40) value = 60;
      const auto v = static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
      row[3 * static_cast<std::size_t>(x)] = v;
      // Green and blue are slightly weaker than red, which tints the paper warm: 200 becomes 200,
      // 194, 180. The picture therefore has colour for the encoder and decoder to work on.
      row[3 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(v * 0.97);
      row[3 * static_cast<std::size_t>(x) + 2] = static_cast<unsigned char>(v * 0.9);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

// libjpeg alone, as its manual shows it: the whole picture into one buffer, three bytes a
// pixel (or four, in the loader's B, G, R, X).
bool PlainDecode(const char* path, bool fourBytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  // A broken file makes the standard error manager exit with a failure status, which RunChild
  // sees. The false return covers just a file that cannot be opened.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // The output format has to be chosen between reading the header and starting the decoder,
  // because the start computes output_components from it. JCS_EXT_BGRX is an extension of
  // libjpeg-turbo.
  if (fourBytes) cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) *
                               static_cast<std::size_t>(cinfo.output_components);
  // The buffer is left uninitialised so that clearing it does not count against the plain decoder.
  // At 6000 x 4000 and 3 bytes a pixel, a row takes 18,000 bytes and the whole picture 72,000,000.
  auto pixels = std::make_unique_for_overwrite<unsigned char[]>(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The decoder advances output_scanline itself, so the row address is taken from it afresh on
    // each pass and no separate counter can drift from it.
    JSAMPROW row = pixels.get() + cinfo.output_scanline * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}

// The child: one case, then "seconds peak-kilobytes first-view-seconds" on stdout.
[[noreturn]] void RunCase(const char* name, const char* path) {
  // The clock starts inside the child, so fork, exec and loading the program are not part of the
  // figure.
  const double start = Now();
  double first = 0;
  bool ok = true;
  if (std::strcmp(name, "staged") == 0) {
    // As the window opens a picture: the fitted first view drawn, then every pixel in.
    picture::Picture picture;
    picture::PictureLevels levels;
    std::string reason;
    ok = picture::StartLoadingPicture(path, picture, levels, reason);
    if (!ok) std::fprintf(stderr, "StartLoadingPicture: %s\n", reason.c_str());
    if (ok) {
      const int width = picture::kScreenWidth * 2, height = picture::kScreenHeight * 2;
      std::vector<std::uint32_t> view(static_cast<std::size_t>(width) * height);
      picture::RenderView(picture, levels, picture::FitView(picture.width, picture.height), 2,
                          {view.data(), width, height, width * 4}, {0, 0, width, height});
      // Taken before AwaitPixels, so this is the wait until something can be shown. The total
      // below also includes the wait for the remaining pixels.
      first = Now() - start;
      picture::AwaitPixels(picture);
    }
  } else if (std::strcmp(name, "open") == 0) {
    picture::Picture picture;
    std::string reason;
    ok = picture::LoadPicture(path, picture, reason);
    if (!ok) std::fprintf(stderr, "LoadPicture: %s\n", reason.c_str());
  } else if (std::strcmp(name, "rgb") == 0) {
    ok = PlainDecode(path, false);
  } else if (std::strcmp(name, "bgrx") == 0) {
    ok = PlainDecode(path, true);
  }
  // The pictures and buffers of the cases have gone out of scope here, so releasing them counts in
  // the time. A name that matches no case, such as "none", falls through with ok still true and
  // reports the peak of a child that did nothing.
  const double seconds = Now() - start;
  std::printf("%.6f %ld %.6f\n", seconds, PeakKilobytes(), first);
  std::exit(ok ? 0 : 1);
}

// What one child measured, in the order in which RunCase prints it. The sscanf in RunChild depends
// on that order, so a new field has to be added in both places.
struct Sample {
  double seconds = 0;
  long kilobytes = 0;
  double first = 0;  // seconds to the first view (staged)
};

// Runs one case in a new process of this same program and reads its line from a pipe. A fresh
// process matters because the peak memory never goes down: a second case in the same process would
// inherit the first one's peak. A failed case ends the whole benchmark, so no half-measured figure
// gets into the tables.
Sample RunChild(const char* self, const char* name, const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execl(self, self, "--case", name, path.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit leaves out the flushing of the stdio buffers copied from
    // the parent, which would otherwise print pending output twice. The status 127 then counts as
    // a failed case.
    _exit(127);
  }
  // The parent has to drop its own write end, or the read below would never see the end of the
  // stream after the child exits.
  close(pipeEnds[1]);
  char text[128] = {};
  std::size_t got = 0;
  ssize_t n;
  // A pipe may deliver the line in pieces, so reading goes on until the end or until 127 bytes are
  // in. The last byte of text stays zero and terminates the string for sscanf.
  while (got < sizeof text - 1 && (n = read(pipeEnds[0], text + got, sizeof text - 1 - got)) > 0)
    got += static_cast<std::size_t>(n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Sample sample;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%lf %ld %lf", &sample.seconds, &sample.kilobytes, &sample.first) != 3) {
    std::fprintf(stderr, "case %s failed\n", name);
    std::exit(1);
  }
  return sample;
}

// Smallest, middle and largest of repeated timings, in seconds. PrintMs and PrintUs do the
// scaling.
struct Spread {
  double min = 0, median = 0, max = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count the median is the upper of the two middle values: the two runs of a smoke test give
// index 1, the same as the maximum, while nine runs give index 4.
Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

void PrintMs(const char* what, const Spread& s, const char* note = "") {
  std::printf("  %-52s %8.2f %8.2f %8.2f ms %s\n", what, s.min * 1e3, s.median * 1e3, s.max * 1e3,
              note);
}

void PrintUs(const char* what, const Spread& s, const char* note = "") {
  std::printf("  %-52s %8.2f %8.2f %8.2f us %s\n", what, s.min * 1e6, s.median * 1e6, s.max * 1e6,
              note);
}

// Calls work the given number of times and times each call alone, without a warm-up call. State
// that the callable captures by reference carries over from call to call; the pan and loupe
// measurements use this to move on by one step each time.
template <typename Work>
Spread Time(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = Now();
    work();
    times.push_back(Now() - start);
  }
  return SpreadOf(times);
}

}  // namespace

int main(int argc, char** argv) {
  // The private mode in which RunChild starts this program. It is tested before the options are
  // parsed because "--case" is not one of them, and RunCase does not return.
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0) RunCase(argv[2], argv[3]);
  bool smoke = false;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--keep FILE]\n", argv[0]);
      return 2;
    }
  }
  char self[PATH_MAX] = {};
  // readlink adds no terminating zero, so one byte is held back from the zeroed array. The
  // resolved path lets RunChild start this same executable however it was called.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char directory[] = "/tmp/grupmark-picture-bench-XXXXXX";
  if (keep.empty() && mkdtemp(directory) == nullptr) return 1;
  const std::string path = keep.empty() ? std::string(directory) + "/target.jpg" : keep;
  const int runs = smoke ? 2 : 9;
  // Has to happen before WriteTestJpeg, which reads both globals; they become 1500 x 1000. The
  // children need no such setting, since they take the size from the file.
  if (smoke) {
    gWidth /= 4;
    gHeight /= 4;
  }

  double start = Now();
  WriteTestJpeg(path);
  FILE* written = std::fopen(path.c_str(), "rb");
  std::fseek(written, 0, SEEK_END);
  const long bytes = std::ftell(written);
  std::fclose(written);
  std::printf("Picture benchmark: %d x %d JPEG (%.1f MB, quality 90, 4:2:0), made in %.1f s\n",
              gWidth, gHeight, static_cast<double>(bytes) / 1e6, Now() - start);
  std::printf("  %-52s %8s %8s %8s\n", "", "min", "median", "max");

  // Open against plain decoding, the cases taking turns so that drift hits them alike.
  const char* cases[] = {"rgb", "bgrx", "open", "staged"};
  std::vector<double> times[4], firstViews;
  double peak[4] = {};  // kilobytes
  for (int run = 0; run < runs; ++run) {
    for (int c = 0; c < 4; ++c) {
      const Sample sample = RunChild(self, cases[c], path);
      times[c].push_back(sample.seconds);
      if (c == 3) firstViews.push_back(sample.first);
      // The largest peak over the runs is kept, whereas the times keep all their values for the
      // spread.
      peak[c] = std::max(peak[c], static_cast<double>(sample.kilobytes));
    }
  }
  const auto empty = static_cast<double>(RunChild(self, "none", path).kilobytes);
  const Spread rgb = SpreadOf(times[0]), bgrx = SpreadOf(times[1]), open = SpreadOf(times[2]);
  PrintMs("plain libjpeg decode, RGB (3 bytes a pixel)", rgb);
  PrintMs("plain libjpeg decode, BGRX (4 bytes a pixel)", bgrx);
  PrintMs("LoadPicture (3 bytes a pixel)", open);
  PrintMs("StartLoadingPicture and the fitted view drawn", SpreadOf(firstViews),
          "(the window's first frame over it)");
  PrintMs("  then every pixel in (AwaitPixels)", SpreadOf(times[3]));
  std::printf("  open / plain RGB decode: %.3f (median), %.3f (min); goal at most 1.3\n",
              open.median / rgb.median, open.min / rgb.min);
  const double pixels = static_cast<double>(gWidth) * gHeight;
  std::printf(
      "  peak memory (VmHWM of each child): plain RGB %.1f MB, plain BGRX %.1f MB, "
      "LoadPicture %.1f MB, StartLoadingPicture %.1f MB; an idle child %.1f MB\n",
      peak[0] / 1024.0, peak[1] / 1024.0, peak[2] / 1024.0, peak[3] / 1024.0, empty / 1024.0);
  // VmHWM counts units of 1024 bytes and the result is in units of 1,048,576 bytes. At 24,000,000
  // pixels the 3 bytes a pixel are 72,000,000 bytes, or 68.7 of those units. What remains still
  // includes the memory of an idle child, printed just above.
  std::printf("  LoadPicture beyond its 3 bytes a pixel: %.1f MB\n",
              (peak[2] * 1024.0 - picture::kPixelBytes * pixels) / 1048576.0);

  // Rendering, at scale 2 (1280 x 960).
  picture::Picture picture;
  std::string reason;
  if (!picture::LoadPicture(path, picture, reason)) {
    std::fprintf(stderr, "LoadPicture: %s\n", reason.c_str());
    return 1;
  }
  const int scale = 2;
  const int width = picture::kScreenWidth * scale, height = picture::kScreenHeight * scale;
  std::vector<std::uint32_t> viewImage(static_cast<std::size_t>(width) * height);
  std::vector<std::uint32_t> window(viewImage.size());
  // The last field is the distance between rows in bytes, here 1280 * 4 = 5120. The buffers only
  // point into the two vectors, which must therefore not be resized from here on.
  const picture::PixelBuffer viewBuffer{viewImage.data(), width, height, width * 4};
  const picture::PixelBuffer windowBuffer{window.data(), width, height, width * 4};
  const picture::WindowRect whole{0, 0, width, height};
  const int renders = smoke ? 3 : 30;
  const picture::PictureView fit = picture::FitView(picture.width, picture.height);
  // A view along the axes reads the picture itself up to 8 pixels a side: the fitted view of
  // 24 megapixels (4.7 a side) makes no copy. The window keeps what copies a view makes.
  picture::PictureLevels levels;
  PrintMs(
      "whole view at 1280 x 960, fitted (box 4.7)",
      Time(renders, [&] { picture::RenderView(picture, levels, fit, scale, viewBuffer, whole); }),
      "(every pixel of the picture read)");
  // Each repetition zooms a fresh copy of the fitted view. Zooming one shared view would go deeper
  // each time and measure a different picture in every run.
  PrintMs("zoom step in from the fit, and the whole view",
          Time(renders,
               [&] {
                 picture::PictureView view = fit;
                 picture::ZoomView(view, picture::ZoomDirection::In, 320, 240);
                 picture::RenderView(picture, levels, view, scale, viewBuffer, whole);
               }),
          "goal below 8 ms");
  picture::PictureView close = fit;
  for (int i = 0; i < 8; ++i) picture::ZoomView(close, picture::ZoomDirection::In, 320, 240);
  PrintMs("zoom step in at 8 steps (bilinear), and the view", Time(renders, [&] {
            picture::PictureView view = close;
            picture::ZoomView(view, picture::ZoomDirection::In, 320, 240);
            picture::RenderView(picture, levels, view, scale, viewBuffer, whole);
          }));
  // A pan step as the window draws it: what stays in sight moved, the strip that comes in drawn.
  const auto pan = [&](picture::PictureView& view, int dx) {
    picture::PanView(view, dx, 0);
    const int strip = std::abs(dx) * scale;
    for (int y = 0; y < height; ++y) {
      std::uint32_t* row = viewImage.data() + static_cast<std::size_t>(y) * width;
      // Source and destination overlap within the row, so memmove is needed. For an 80 pixel step
      // it moves (1280 - 160) * 4 = 4480 bytes.
      std::memmove(row + (dx < 0 ? strip : 0), row + (dx < 0 ? 0 : strip),
                   static_cast<std::size_t>(width - strip) * 4);
    }
    picture::RenderView(picture, levels, view, scale, viewBuffer,
                        {dx > 0 ? width - strip : 0, 0, strip, height});
  };
  picture::PictureView panned = close;
  PrintMs("pan step of 80 screen pixels, at 8 steps", Time(renders, [&] { pan(panned, 80); }),
          "goal below 8 ms");

  // Through the target's plane: a sheet 210 x 297 mm as a phone sees it at about 25 degrees
  // (the far side 30 % shorter), shown square-on. P's last answer makes the view and the
  // window draws it, making the copies it reads (the fitted view left none).
  const double w = picture.width, h = picture.height;
  // The corners run top left, top right, bottom right, bottom left. They are fractions of the
  // picture, so a smoke run gets the same shape; at full size the first is (2160, 480).
  const picture::PicturePoint sheet[4] = {
      {0.36 * w, 0.12 * h}, {0.64 * w, 0.13 * h}, {0.72 * w, 0.9 * h}, {0.27 * w, 0.88 * h}};
  plane::TargetPlane sheetPlane;
  if (!plane::MakeRectanglePlane(sheet, 210, 297, picture.width, picture.height, sheetPlane,
                                 reason)) {
    std::fprintf(stderr, "the sheet's plane: %s\n", reason.c_str());
    return 1;
  }
  picture::PictureView rectified;
  std::vector<double> firstFrames;
  for (int run = 0; run < (smoke ? 1 : 9); ++run) {
    // New levels for each run, first used by the fitted view outside the timing. Reusing one
    // object would let later runs find the copies that the first one made.
    picture::PictureLevels asFitted;
    picture::RenderView(picture, asFitted, fit, scale, viewBuffer, whole);
    const double began = Now();
    rectified = plane::MakePlaneView(sheetPlane, picture.width, picture.height);
    picture::FitRegion(rectified, plane::RectangleRegion(sheetPlane));
    picture::RenderView(picture, asFitted, rectified, scale, viewBuffer, whole);
    firstFrames.push_back(Now() - began);
  }
  PrintMs("rectified view's first frame, after P's last answer", SpreadOf(firstFrames),
          "goal below 150 ms");
  // Fills the shared levels for this view before the timings below, so that they measure steady
  // steps and not the first frame again. It also leaves the rectified view in viewImage for the
  // pan.
  picture::RenderView(picture, levels, rectified, scale, viewBuffer, whole);
  PrintMs("rectified, zoom step in, and the whole view",
          Time(renders,
               [&] {
                 picture::PictureView view = rectified;
                 picture::ZoomView(view, picture::ZoomDirection::In, 320, 240);
                 picture::RenderView(picture, levels, view, scale, viewBuffer, whole);
               }),
          "goal below 8 ms");
  // Unlike the pan at 8 steps, this one turns back once its origin is more than 100 past the
  // start, so repeated steps stay near the sheet.
  picture::PictureView rectifiedPan = rectified;
  PrintMs(
      "rectified, pan step of 80 screen pixels",
      Time(renders,
           [&] { pan(rectifiedPan, rectifiedPan.originX > rectified.originX + 100 ? -80 : 80); }),
      "goal below 8 ms");
  // Nothing is kept yet at the first timed call, so building the loupe image falls into this
  // measurement. Thirty renders take px from 200 to 230, short of the wrap at 300.
  picture::LoupeImage planeLoupe;
  int px = 200;
  PrintUs("rectified, loupe kept, a step of one screen pixel", Time(renders, [&] {
            px = px < 300 ? px + 1 : 200;
            picture::RenderLoupe(picture, levels, rectified, scale, px, 200,
                                 picture::kLoupeMagnification, picture::PlaceLoupe(scale, px, 200),
                                 planeLoupe, windowBuffer);
          }));
  // The same pixels shown turned a quarter: the lines run down the window.
  picture::Picture& turned = picture;
  turned.orientation = 6;
  std::swap(turned.width, turned.height);
  const picture::PictureView turnedFit = picture::FitView(turned.width, turned.height);
  PrintMs("whole view of it turned by EXIF 6, fitted", Time(renders, [&] {
            picture::RenderView(turned, levels, turnedFit, scale, viewBuffer, whole);
          }));
  turned.orientation = 1;
  std::swap(turned.width, turned.height);
  // Puts the upright fitted view back into viewImage, which the compose measurements below read as
  // their background.
  picture::RenderView(picture, levels, fit, scale, viewBuffer, whole);
  PrintMs("loupe (160 x 160 window pixels)", Time(renders, [&] {
            picture::RenderLoupe(picture, fit, scale, 320, 240, windowBuffer);
          }));
  // Kept from frame to frame: a crosshair step, and a pointer motion of (3, 1) screen pixels.
  picture::LoupeImage kept;
  int cx = 200, cy = 200;
  const auto keptLoupe = [&] {
    picture::RenderLoupe(picture, levels, fit, scale, cx, cy, picture::kLoupeMagnification,
                         picture::PlaceLoupe(scale, cx, cy), kept, windowBuffer);
  };
  // An untimed call that fills the kept image, so the steps measured next start from an existing
  // loupe.
  keptLoupe();
  PrintUs("loupe kept, a step of one screen pixel", Time(renders, [&] {
            cx = cx < 300 ? cx + 1 : 200;
            keptLoupe();
          }));
  // cx enters at 230, climbs by 3 to 302 and then jumps back to 200. In 30 renders that is one
  // long move, which may show in the maximum but hardly in the median.
  PrintUs("loupe kept, a motion of (3, 1) screen pixels", Time(renders, [&] {
            cx = cx < 300 ? cx + 3 : 200;
            cy = cy < 230 ? cy + 1 : 200;
            keptLoupe();
          }));

  // Composing: the screen as the program leaves it, with a crosshair line and some text.
  std::vector<std::uint8_t> screen(picture::kScreenWidth * picture::kScreenHeight, 0);
  std::vector<std::uint8_t> cells(80 * 30, 0);
  for (int x = 0; x < picture::kScreenWidth; ++x) screen[240 * picture::kScreenWidth + x] = 15;
  for (int c = 0; c < 20; ++c) cells[c] = 1;
  const picture::ScreenLayer layer{screen.data(), cells.data(), 16};
  // One line is too short a job to time by itself beside the cost of reading the clock. A thousand
  // are timed together and the spread is divided by the batch afterwards, so the minimum and
  // maximum are those of batch averages.
  const int batch = 1000;
  const int batches = smoke ? 3 : 50;
  const Spread line = Time(batches, [&] {
    for (int i = 0; i < batch; ++i)
      picture::ComposeScreen(viewBuffer, layer, scale, windowBuffer,
                             {0, 240 * scale, width, scale});
  });
  PrintUs("compose one screen line (1280 x 2), each",
          {line.min / batch, line.median / batch, line.max / batch}, "goal well under 100 us");
  PrintMs("compose the whole window", Time(renders, [&] {
            picture::ComposeScreen(viewBuffer, layer, scale, windowBuffer, whole);
          }));
  // The file goes first, because rmdir removes only an empty directory. With --keep no directory
  // was made and the JPEG stays.
  if (keep.empty()) {
    unlink(path.c_str());
    rmdir(directory);
  }
  return 0;
}
