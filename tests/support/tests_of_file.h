#pragma once
// A test program holds the tests of several source files of one component
// (they compile faster together), and each file is still run, passed and
// failed as a test of its own: "--tests_of=NAME" runs only the tests written
// in the file NAME ("chat_tab_routing_test.cpp").

namespace qv::test {

// Call after ::testing::InitGoogleTest. Takes the option out of argv and sets
// GoogleTest's filter to the named file's tests, replacing any filter given.
// Returns false, having said why, when the option names a file that wrote no
// test into this program, so a misspelt name cannot pass by running nothing.
bool SelectTestsOfFile(int& argc, char** argv);

}  // namespace qv::test
