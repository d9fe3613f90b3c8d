#pragma once

#include <QLocale>

#include <string>

// `value` as a number formatter with no style writes it: at most `maximumFractionDigits`
// fraction digits, trailing zeros dropped (a whole number has no decimal separator), no group
// separators, the decimal separator of `locale` ("1.5" in English, "1,5" in German and French).
// "0" when the value is not finite.
std::string decimalText(double value, int maximumFractionDigits, QLocale locale = QLocale());
