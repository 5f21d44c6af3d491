// The functions of libxlsxwriter this program calls, each passing the call on to
// the library, which is opened at the first call (a workbook being saved) rather
// than when the program starts: it links OpenSSL's libcrypto, which would be
// mapped and relocated in every run (about 1.5 MB resident) for a save most
// runs never make.
//
// When the library cannot be opened, workbook_new_opt() fails (ELIBACC) and the
// save says it cannot start writing the workbook; nothing else is called then.

#include "core/system/on_demand_library.h"

#include <xlsxwriter.h>

#include <cerrno>

namespace {

const OnDemandLibrary& library()
{
    // The name the build found the library under (see cmake/library_on_demand.cmake).
    static const OnDemandLibrary opened(ORVEX_XLSXWRITER_SONAME);
    return opened;
}

} // namespace

// Each resolves its function once; a null one answers as the library does for
// a call it cannot serve.
#define ORVEX_XLSXWRITER(name) static const auto real = library().find<decltype(&::name)>(#name)

extern "C" {

lxw_workbook* workbook_new_opt(const char* filename, lxw_workbook_options* options)
{
    ORVEX_XLSXWRITER(workbook_new_opt);
    if (!real) {
        errno = ELIBACC;
        return nullptr;
    }
    return real(filename, options);
}

lxw_error workbook_close(lxw_workbook* workbook)
{
    ORVEX_XLSXWRITER(workbook_close);
    return real ? real(workbook) : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname)
{
    ORVEX_XLSXWRITER(workbook_add_worksheet);
    return real ? real(workbook, sheetname) : nullptr;
}

lxw_format* workbook_add_format(lxw_workbook* workbook)
{
    ORVEX_XLSXWRITER(workbook_add_format);
    return real ? real(workbook) : nullptr;
}

void format_set_num_format(lxw_format* format, const char* num_format)
{
    ORVEX_XLSXWRITER(format_set_num_format);
    if (real)
        real(format, num_format);
}

void format_set_num_format_index(lxw_format* format, uint8_t index)
{
    ORVEX_XLSXWRITER(format_set_num_format_index);
    if (real)
        real(format, index);
}

char* lxw_strerror(lxw_error error_num)
{
    ORVEX_XLSXWRITER(lxw_strerror);
    static char unavailable[] = "libxlsxwriter.so.4 cannot be loaded";
    return real ? real(error_num) : unavailable;
}

void worksheet_activate(lxw_worksheet* worksheet)
{
    ORVEX_XLSXWRITER(worksheet_activate);
    if (real)
        real(worksheet);
}

lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col,
                               double width, lxw_format* format)
{
    ORVEX_XLSXWRITER(worksheet_set_column);
    return real ? real(worksheet, first_col, last_col, width, format)
                : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_error worksheet_write_blank(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                lxw_format* format)
{
    ORVEX_XLSXWRITER(worksheet_write_blank);
    return real ? real(worksheet, row, col, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 double number, lxw_format* format)
{
    ORVEX_XLSXWRITER(worksheet_write_number);
    return real ? real(worksheet, row, col, number, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 const char* string, lxw_format* format)
{
    ORVEX_XLSXWRITER(worksheet_write_string);
    return real ? real(worksheet, row, col, string, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

} // extern "C"
