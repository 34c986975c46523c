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

#if MIRANDEL_CHECK_THREADED_FILES
// The ThreadSanitizer preset builds only the test files listed as starting
// threads (mirandel_add_test_suite's THREADED). Here every thread the
// program starts, the plug-in's and the code under test's included, passes
// through pthread_create below, so a test that starts one from a file left
// off the list is named, and the program fails, rather than its races going
// unseen.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern const char* const mirandelThreadedFiles;

namespace {

std::atomic<bool> sThreadStarted { false };

class ThreadedFilesCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { sThreadStarted.store(false); }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!sThreadStarted.load())
            return;
        const char* slash = std::strrchr(test.file(), '/');
        const std::string name = slash ? slash + 1 : test.file();
        if (std::strstr(mirandelThreadedFiles, ("|" + name + "|").c_str()) == nullptr)
            unlisted.push_back(std::string(test.test_suite_name()) + "." + test.name() + " (" + name + ")");
    }

    std::vector<std::string> unlisted;
};

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
    void* argument) noexcept
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    sThreadStarted.store(true);
    return create(thread, attributes, start, argument);
}
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
#ifdef _WIN32
    if (::testing::TestEventListener* printer = listeners.default_result_printer()) {
        listeners.Release(printer);
        listeners.Append(new PrinterWithoutDebugOutput(printer));
    }
#endif
#if MIRANDEL_CHECK_THREADED_FILES
    auto* check = new ThreadedFilesCheck;
    listeners.Append(check);
    const int result = RUN_ALL_TESTS();
    for (const std::string& test : check->unlisted)
        std::printf("%s starts a thread, but its file is not among the THREADED files of its folder's "
                    "CMakeLists.txt, which the tsan preset builds\n",
            test.c_str());
    return check->unlisted.empty() ? result : 1;
#else
    (void)listeners;
    return RUN_ALL_TESTS();
#endif
}
