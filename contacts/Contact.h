#pragma once
// One entry of the contact list or of the recent-numbers list.

#include <QString>

namespace tv {

// The kind of a number: the index of the icon shown beside it.
enum ContactKind : int {
    Unspecified = 0,
    Mobile = 1,
    Home = 2,
    Work = 3,
    Company = 4,
    Car = 5,
    Other = 6,
};

struct Contact {
    QString name;
    QString number;   // as received or typed; compared only through NumbersMatch
    QString company;  // may be empty
    QString category; // may be empty; "," separates several categories
    int id = -1;      // unique in the running program, names the picture file; -1 = not assigned
    int kind = Unspecified;
    bool favourite = false;

    bool operator==(const Contact&) const = default;
};

} // namespace tv
