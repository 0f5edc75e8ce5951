// How a job split in two gets its second thread: the caller (which knows
// whether a thread may start, and keeps one waiting) runs `second` on
// another thread and `first` on this one, or both here, one after the
// other, in either order. Empty when the caller has no second thread to
// give.
#pragma once

#include <functional>

namespace brindlex {

using RunBoth = std::function<void(const std::function<void()>& first, const std::function<void()>& second)>;

}  // namespace brindlex
