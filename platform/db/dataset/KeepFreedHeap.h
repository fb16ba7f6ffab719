#pragma once

namespace platform::db {

// From the first call on, the C heap keeps up to 128 MB it frees and serves
// blocks up to 32 MB itself, for the whole process: work that fills large
// buffers again and again writes the same pages instead of faulting in
// fresh ones. A large open of a dataset calls it; so may other bulk work.
void KeepFreedHeap();

} // namespace platform::db
