// The shared headless frame helper of the interface tests, built into this binary.
#include "ui/headless_frame.cpp"
