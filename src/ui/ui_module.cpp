// The visual kit is QML only so far; this unit gives the library a C++ body.
