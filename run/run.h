// The batch run: dialogue, output files, failure reports, result lines and
// statistics, and the small platform layer (clock, key wait, assertion).
#pragma once

#include <cstdio>

// Banner, dialogue and results-table header; sets prefix. A reply that is not
// a number, an overlong one, a negative rate and a positive one below the
// smallest taken (DBL_MIN) are asked again, and -0 is the rate 0; returns 0
// when the input ends before all five.
int askparams();
// Builds outname, empties output.txt and zeroes the statistics; returns 0
// when output.txt cannot be created.
int initoutput();
// Writes the "info.out" header to infofile.
void writeinfoheader();
// Console text and output.txt record for an instance that was not read.
// Code 0: file not found; code 1: too many activities (also closes probfile);
// code 2: not a valid instance, code 3: no feasible schedule, both with the
// reason in failwhy (and closing probfile if it is still open); code 4: the
// search reached the time limit.
void printfailure(int code);
// Console row and output.txt record of a solved instance; adds its time.
// While holdresult is set it only sets resultheld: the searches of the
// instance print the row once they have all been made and compared.
void printresult(int code);
extern int holdresult;
extern int resultheld;

// Command line (run/options.cpp). Reads the flags into the store's run
// options. Returns -1 when the run goes on, else its exit status: 0 after
// --help or --version, 2 for a flag or value refused (the message is on the
// error stream), 1 when the answer cannot be written.
int readoptions(int argc, char** argv);

// The searches of one instance (run/searches.cpp).
// Searches the instance that was read and prints its row or its report:
// without flags one call of solve, exactly; with them each search is held to
// the time limit, a repeated instance is searched repetitions times from the
// instance as read and every search compared with the first, and the tree
// arcs are taken for schedules.csv.
void searchinstance();
// What solve changes in the instance as read, kept before its first search
// and put back before every later one.
void keepinstance();
void restoreinstance();
// Called by solve between passes once the pass count reaches clockdue:
// 0 when the search has used the time limit, else 1 with the next clockdue.
int withintimelimit();

// The per-instance files (run/records.cpp): schedules.csv, instances.csv and
// times.csv, as the options ask. On failure recordwhy says what failed.
extern char recordwhy[80];
// Creates (empties) the files the options ask for; 0 when one cannot be.
int openrecords();
// The tree arc of every activity from the search's final tree; 0, with
// failwhy set, when it does not span or holds a pair that is no arc.
int treeparents();
// Notes that the instance just searched was solved and its rows are due.
void recordsolved();
// Writes and flushes the rows due, once the instance's record is in
// output.txt; 0 when a write failed.
int writerecords();
// Closes the files; 0 when a write failed.
int closerecords();
// Average and standard deviation of the solved instances' times. Returns 0
// when output.txt could not be appended to.
int printsummary();
// Credits block, the key prompt and the wait.
void printcredits();

// Platform layer.
// Opens an instance file for reading without ever blocking: a named pipe, a
// directory or a device is not opened for reading at all. Returns the stream,
// or null with *notregular set to 1 when name is not a regular file after
// following symbolic links and to 0 when it cannot be opened.
std::FILE* openregular(const char* name, int* notregular);
// Reads up to size bytes of an instance file opened by openregular into
// buffer, from where the last call stopped. Returns the number of bytes, 0 at
// the end of the file or when it cannot be read. A stream read this way must
// not be read through stdio as well.
int readchunk(std::FILE* stream, unsigned char* buffer, int size);
// CPU time of this process in nanoseconds since it started.
long long readclock();
// Waits for one key, read without echo on a terminal. On a pipe or a file it
// takes at most one byte and never blocks on a closed input.
void waitkey();
// Reports a failed assertion and stops the program.
[[noreturn]] void assertfail(const char* expr, const char* file, int line);

#define runassert(expr) ((expr) ? (void)0 : assertfail(#expr, __FILE__, __LINE__))
