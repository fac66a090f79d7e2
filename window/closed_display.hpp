#pragma once
// The line a program ends with when it faults because its display has gone.

// From now on, a fault (SIGSEGV, SIGBUS) while the display the program draws
// on no longer answers ends it with "`program`: the display closed" and
// status 1; any other fault ends it as it would have.
void catch_faults_of_a_closed_display(const char* program);
