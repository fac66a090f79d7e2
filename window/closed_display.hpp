#pragma once
// The line a program ends with when it faults because its display has gone.

struct DisplayTarget;

// From now on, a fault (SIGSEGV, SIGBUS) while the display that `target`
// draws on no longer answers ends the program with "`program`: the display
// closed" and status 1; any other fault ends it as it would have. The
// target is copied: the handler reads only that copy.
void catch_faults_of_a_closed_display(const char* program, const DisplayTarget& target);
