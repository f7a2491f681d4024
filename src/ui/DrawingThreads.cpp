// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own drawing threads, started once while threads can be started, and kept.
#include "DrawingThreads.h"

#include <QLoggingCategory>
#include <QSemaphore>
#include <QThreadPool>
#include <private/qguiapplication_p.h>
#include <private/qthreadpool_p.h>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(drawingLog, "duplora.drawing", QtWarningMsg)

// The pool Qt's raster engine hands its fills to. Qt 6.4 fills on its global pool; later versions
// on a pool of Qt Gui's own, which only Qt's private interface names (first QThreadPoolPrivate's
// qtGuiInstance(), later QGuiApplicationPrivate's qtGuiThreadPool()), and which is no child of the
// application object. Each name is looked up in the class given, so that only the one this Qt has
// is compiled.
template <typename Gui>
concept GuiNamesItsPool = requires { Gui::qtGuiThreadPool(); };
template <typename Core>
concept CoreNamesGuiPool = requires { Core::qtGuiInstance(); };

template <typename Gui, typename Core>
QThreadPool* poolOfRasterFills()
{
    if constexpr (GuiNamesItsPool<Gui>)
        return Gui::qtGuiThreadPool();
    else if constexpr (CoreNamesGuiPool<Core>)
        return Core::qtGuiInstance();
    else
        return QThreadPool::globalInstance();
}

// How long the pool's threads have to start. Starting a thread takes microseconds; this bound only
// keeps a thread that could not be started from holding the game at start-up.
constexpr int StartSeconds = 10;

}  // namespace

bool keepDrawingThreads()
{
    QThreadPool* pool = poolOfRasterFills<QGuiApplicationPrivate, QThreadPoolPrivate>();
    if (pool == nullptr)  // Qt fills on the calling thread (QT_NO_GUI_THREADPOOL)
        return true;
    // A thread that waits for work never ends; a waiting thread is woken for the next part of a
    // fill before a new one is started.
    pool->setExpiryTimeout(-1);
    // Every task waits until all have run, so each has a thread of its own: the pool starts as many
    // threads as it may ever use. The tasks hold the shared state: one whose thread starts late
    // finds it still there.
    struct Gate {
        QSemaphore running;
        QSemaphore go;
    };
    const auto gate = std::make_shared<Gate>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([gate] {
            gate->running.release();
            gate->go.acquire();
        });
    }
    const bool started = gate->running.tryAcquire(threads, StartSeconds * 1000);
    gate->go.release(threads);
    if (!started)
        qCWarning(drawingLog) << "not all of Qt's drawing threads could be started; a large fill may hold the window";
    return started;
}
