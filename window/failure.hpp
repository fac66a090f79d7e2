#pragma once
// The one-line end of a program the library failed under.

#include <exception>

// The end of a program that the library failed under: one line on stderr
// naming `program` and the reason, every window destroyed; returns the exit
// status, 1.
int end_on_error(const char* program, const std::exception& error);
