// The tests' entry: every test starts on a fresh program and machine, so the tests pass in one
// process in any order.
#include <gtest/gtest.h>

#include "shell/shell.h"

namespace {

class FreshProgramForEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetProgram(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramForEachTest);
  return RUN_ALL_TESTS();
}
