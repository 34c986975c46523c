// The test programs' main. On Windows GoogleTest hands every failure and
// skip to OutputDebugString as well as to the console, which raises a
// debug-print exception in the test's thread. Where x86 wine runs under
// qemu-user, raising an exception while another thread of the program waits
// (GoogleTest's own thread-exit watcher, started by that very first failure
// or skip, is one) kills the program, and every later case of it is lost.
// So on Windows the console printer stays, and the part results it prints
// are printed here, without the debugger copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <cstdio>
#include <memory>

namespace {

class PrinterWithoutDebugOutput : public ::testing::TestEventListener {
public:
    explicit PrinterWithoutDebugOutput(::testing::TestEventListener* printer)
        : printer_(printer)
    {
    }

    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.type() == ::testing::TestPartResult::kSuccess)
            return;
        // GoogleTest's own wording, so that logs read the same everywhere.
        const char* kind = result.type() == ::testing::TestPartResult::kSkip ? "Skipped\n" : "Failure\n";
        std::printf("%s %s%s\n",
            ::testing::internal::FormatFileLocation(result.file_name(), result.line_number()).c_str(), kind,
            result.message());
        std::fflush(stdout);
    }

    void OnTestProgramStart(const ::testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest& u, int i) override { printer_->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const ::testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
    void OnTestStart(const ::testing::TestInfo& t) override { printer_->OnTestStart(t); }
    void OnTestDisabled(const ::testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
    void OnTestEnd(const ::testing::TestInfo& t) override { printer_->OnTestEnd(t); }
    void OnTestSuiteEnd(const ::testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override { printer_->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const ::testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

private:
    std::unique_ptr<::testing::TestEventListener> printer_;
};

} // namespace
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#ifdef _WIN32
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (::testing::TestEventListener* printer = listeners.default_result_printer()) {
        listeners.Release(printer);
        listeners.Append(new PrinterWithoutDebugOutput(printer));
    }
#endif
    return RUN_ALL_TESTS();
}
