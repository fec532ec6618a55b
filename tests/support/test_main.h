#pragma once

// The test programs: one per test folder, each test class still a program of
// its own at run time. Every test file ends with the usual QTEST_MAIN(Class);
// this header (precompiled into every test file, after <QTest>) turns that
// (and QTEST_GUILESS_MAIN, QTEST_APPLESS_MAIN) into a registration under the file's name ("tst_orders_fetch.cpp" →
// "orders_fetch"), and test_main.cpp's main() runs the one named by its first
// argument, with the rest of the arguments going to QTest as usual.

#include <QApplication>
#include <QTest>

using QvtTestRunner = int (*)(int argc, char **argv);

// Registers a test class under the stem of its source file; returns a dummy.
int qvtRegisterTest(const char *sourceFile, QvtTestRunner runner);

// The body of Qt's own QTEST_*MAIN, run when the program is asked for the test.
// The registration's name is unique per translation unit, as test files are
// compiled in unity batches.
#define QVT_TEST_CONCAT2(a, b) a##b
#define QVT_TEST_CONCAT(a, b) QVT_TEST_CONCAT2(a, b)
#define QVT_REGISTER_TEST(TestObject, ...)                                                         \
    [[maybe_unused]] static const int QVT_TEST_CONCAT(qvtTestRegistration, __COUNTER__) =          \
        qvtRegisterTest(__FILE__, [](int argc, char **argv) {                                      \
            QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                     \
            __VA_ARGS__                                                                            \
            TestObject tc;                                                                         \
            QTest::setMainSourcePath(__FILE__);                                                    \
            return QTest::qExec(&tc, argc, argv);                                                  \
        });

#undef QTEST_MAIN
#define QTEST_MAIN(TestObject) QVT_REGISTER_TEST(TestObject, QTEST_MAIN_SETUP())
#undef QTEST_GUILESS_MAIN
#define QTEST_GUILESS_MAIN(TestObject) QVT_REGISTER_TEST(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#undef QTEST_APPLESS_MAIN
#define QTEST_APPLESS_MAIN(TestObject) QVT_REGISTER_TEST(TestObject)
