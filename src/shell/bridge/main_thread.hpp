#pragma once
// Handing work to the thread that runs the GTK main loop.

#include <functional>

namespace velquor::shell {

// Queues task on the default main context from any thread. It never runs inline, even on the
// main thread, so an answer given inside a call never re-enters the code that made the call;
// tasks posted from one thread run in the order posted.
void post_to_main_thread(std::function<void()> task);

}  // namespace velquor::shell
