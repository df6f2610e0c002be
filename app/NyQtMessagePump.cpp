/*
 * Both dispatching methods run the BetweenWaits hook before any event handler, while the pending
 * query leaves it alone.
 */
#include "NyQtMessagePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <glib.h>

void TNyQtMessagePump::ProcessAllPending()
{
    // Calling an empty std::function throws, so an unset hook is skipped.
    if (BetweenWaits)
        BetweenWaits();
    QCoreApplication::processEvents();
}

bool TNyQtMessagePump::HasPendingMessage()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    if (!dispatcher->inherits("QEventDispatcherGlib"))
        return true;
    // The main thread's dispatcher runs on the default context.
    return g_main_context_pending(nullptr) != FALSE;
}

void TNyQtMessagePump::HandleOneMessage()
{
    if (BetweenWaits)
        BetweenWaits();
    // Without WaitForMoreEvents the pass returns even when nothing is ready.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->processEvents(QEventLoop::AllEvents);
}
