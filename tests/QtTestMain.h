// SPDX-License-Identifier: MIT
#pragma once

// A main for Qt Test classes that need the program's own application object
// (its title, its error handler, its event settings).
#include "platform/TApplication.h"

#include <QTest>

#define PLUMERO_QTEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        TApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
