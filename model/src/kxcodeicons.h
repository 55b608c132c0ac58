// The kxcode library's own module and its built-in class pictures (internal).
#pragma once

// The variable holding the library's base address, as icon records name a module. The first call
// finds the address and gives the icon class the library's built-in pictures; null when the address
// cannot be found.
void** kxCodeModule();
