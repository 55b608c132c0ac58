// Helpers shared by every test binary of the suite.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Collects what the kernel reports: every report ends in a log line echoed on standard output.
class ReportCapture {
  public:
    ReportCapture() { testing::internal::CaptureStdout(); }
    ~ReportCapture() {
        if (!taken_) testing::internal::GetCapturedStdout();
    }
    std::string text() {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

  private:
    bool taken_ = false;
};
