// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A value that may be empty or hold a number; empty counts as 0 in arithmetic and comparisons.
#pragma once

#include <optional>

class MaybeNumber {
public:
    MaybeNumber() = default;
    MaybeNumber(double value) : value_(value) {}

    double number() const { return value_.value_or(0.0); }

    friend bool operator==(const MaybeNumber& a, const MaybeNumber& b) { return a.number() == b.number(); }
    friend bool operator<(const MaybeNumber& a, const MaybeNumber& b) { return a.number() < b.number(); }

private:
    std::optional<double> value_;
};
