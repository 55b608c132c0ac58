// Internals shared by the task and signal classes.
#pragma once

#include <cstdint>

// Frees signal number n of the task when the task still exists (a signal may outlive its task).
void kxTaskFreeSignal(void* task, int32_t n);
