#include "tests/faults/campaign_scenarios.h"

#include <cstdint>

namespace {

const char kCalibration[] = "0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n";
const char kCalibrationAnswers[] = "type \"0\" enter type \"320\" enter type \"240\" enter ";
// The title key, which would otherwise become the first character of the first answer.
const char kTitle[] = "key 8 ";
const char kNext[] = "key 110 key 32 ";
const char kEscape[] = "esc key 32 ";

// A target: range 100, the comment (which names the group in the checks), then hits one pixel
// apart. The command summary shows before the first target only.
std::string Target(const std::string& comment, int hits, bool first) {
  std::string keys = "type \"100\" enter type \"" + comment + "\" enter ";
  if (first) keys += "key 32 ";
  for (int i = 0; i < hits; ++i) keys += "key 109 type \"dx\" ";
  return keys;
}

void PlantUserFiles(const std::string& dir) {
  for (const std::string& name : UserFileNames())
    WriteFileText(dir + "/" + name, "the user's own " + name + "\n");
}

void PlantCalibration(const std::string& dir) {
  WriteFileText(dir + "/grupmark.msr", kCalibration);
}

// An uncompressed 24-bit BMP of white paper with no resolution, so that its scale has to be
// marked.
std::string PaperBmp(int width, int height) {
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * 3;
  const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::string bytes = "BM";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  put32(54 + pixelBytes);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(24);
  for (int i = 0; i < 6; ++i) put32(i == 1 ? pixelBytes : 0);
  bytes.append(pixelBytes, static_cast<char>(0xFF));
  return bytes;
}

void EarlierRun(const CampaignTools& tools, const std::string& dir, const std::string& script) {
  RunInDirectory(tools, dir, script, Strike{});
}

}  // namespace

const std::vector<std::string>& UserFileNames() {
  static const std::vector<std::string> names = {
      "grupmark.msr.backup",      "grupmark.msr.laptop",     "grupmark.msr.Ab12Cd",
      "grupmark-0001.png.edited", "grupmark.unfinished.old", "notes.txt"};
  return names;
}

std::string RestartScript(bool calibrated) {
  return std::string(kTitle) + (calibrated ? "" : kCalibrationAnswers) + "type \"0\" enter key 32";
}

std::vector<Scenario> CampaignScenarios() {
  std::vector<Scenario> scenarios;

  // Three groups after an earlier run's two: N after three hits and Print Screen, N after one,
  // V, then Escape.
  scenarios.push_back({"groups",
                       [](const CampaignTools& tools, const std::string& dir) {
                         PlantCalibration(dir);
                         EarlierRun(tools, dir,
                                    std::string(kTitle) + Target("earlier 1", 2, true) + kNext +
                                        Target("earlier 2", 3, false) + kEscape);
                         PlantUserFiles(dir);
                       },
                       std::string(kTitle) + Target("g1", 3, true) + "print " + kNext +
                           Target("g2", 1, false) + kNext + Target("g3", 2, false) +
                           "key 118 key 32 " + kEscape,
                       0});

  // A group an earlier run was marking when it was killed waits in the recovery file; then two
  // groups, the second ended by Ctrl-Break.
  scenarios.push_back(
      {"recovery",
       [](const CampaignTools& tools, const std::string& dir) {
         PlantCalibration(dir);
         EarlierRun(tools, dir, std::string(kTitle) + Target("killed", 2, true) + "signal 9");
         PlantUserFiles(dir);
       },
       std::string(kTitle) + Target("r1", 2, true) + kNext + Target("r2", 2, false) + "break",
       255});

  // A picture dropped at the range prompt, its scale marked as a known length (kept beside it),
  // then a group and Print Screen of the picture.
  scenarios.push_back({"picture",
                       [](const CampaignTools&, const std::string& dir) {
                         PlantCalibration(dir);
                         WriteFileText(dir + "/target.bmp", PaperBmp(640, 480));
                         PlantUserFiles(dir);
                       },
                       "key 32 drop \"target.bmp\" " + Target("p1", 0, true) +
                           "key 107 key 77 type \"fff\" key 13 type \"60\" enter key 122 " +
                           "key 109 type \"dx\" key 109 type \"dx\" key 109 print " + kEscape,
                       0});

  // The first start in a directory: the calibration asked, one group.
  scenarios.push_back(
      {"first start", [](const CampaignTools&, const std::string& dir) { PlantUserFiles(dir); },
       std::string(kTitle) + kCalibrationAnswers + Target("f1", 2, true) + kEscape, 0});
  return scenarios;
}
