/*
 * Formats a number in a locale's digits without grouping, then trims the fraction's trailing
 * zeros: with two digits, 1.50 becomes "1.5" and 2.00 becomes "2".
 */
#include "app/core/DecimalText.h"

#include <cmath>

std::string decimalText(double value, int maximumFractionDigits, QLocale locale) {
    if (!std::isfinite(value))
        return "0";
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', maximumFractionDigits);
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    // Without a fraction there is nothing to trim, and the zeros of 100 must stay.
    if (const qsizetype at = text.lastIndexOf(point); maximumFractionDigits > 0 && at >= 0) {
        while (text.size() > at + point.size() && text.endsWith(zero))
            text.chop(zero.size());
        if (text.size() == at + point.size())
            text.truncate(at);
    }
    // A small negative number rounds to "-0".
    if (text == locale.negativeSign() + zero)
        text = zero;
    return text.toStdString();
}
