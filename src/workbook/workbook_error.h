#pragma once

// A workbook server call that failed: the server refused it, or could not carry it
// out. The description is what the user is shown.

#include <QString>

#include <stdexcept>

class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& description)
        : std::runtime_error(description.toStdString())
    {
    }

    QString description() const { return QString::fromStdString(what()); }
};
