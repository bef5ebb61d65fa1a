// Every text the program writes, as CP866 bytes. Texts with conversions ("%d", "%2d", "%1.3f",
// "%5.3f", "%7.3f") are checked formats (common/format_string.h): format_text (common/format.h)
// takes exactly the arguments they name. The byte counts asserted here count the literal before
// formatting, a newline as one byte.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "common/cp866.h"
#include "common/format_string.h"
#include "common/types.h"

namespace balance::texts {

// Console dialogue.
inline constexpr auto PROMPT = cp866(u8"Введите имя файла без расширения .txt:  ");
inline constexpr auto FINAL_MESSAGE = cp866(u8"\nРезультат сохранён в файле ");
inline constexpr auto NO_DATA_FILE = cp866(u8"Нет файла с именем ");
inline constexpr auto FILE_WILL_BE_CREATED = cp866(u8" Файл будет создан");
// Follows the typed name when its line held more words: only the first is the name.
inline constexpr auto NAME_IS_ONE_WORD =
    cp866(u8"Имя файла - одно слово без пробелов: остаток строки не использован.\n");
static_assert(PROMPT.size() == 40);
static_assert(FINAL_MESSAGE.size() == 28);
static_assert(NO_DATA_FILE.size() == 19);
static_assert(FILE_WILL_BE_CREATED.size() == 18);
static_assert(NAME_IS_ONE_WORD.size() == 68);

// The command line: the usage text of -h/--help, and the one-line messages of a line that is
// wrong, on standard error, each followed by where the usage text is.
inline constexpr auto USAGE = cp866(
    u8"Использование: balance [ИМЯ] [--sample] [--no-wait] [--limit N]\n"
    u8"Делит набор грузов на две части равной массы (или с наименьшей разницей)\n"
    u8"и записывает все лучшие разбиения в отчёт ИМЯallbin.txt (кодировка CP1251).\n"
    u8"Без ИМЕНИ программа спрашивает имя файла и в конце ждёт нажатия клавиши.\n"
    u8"  ИМЯ          файл данных ИМЯ.txt (или сам ИМЯ.txt): без вопроса и без\n"
    u8"               ожидания клавиши; если файла нет - ошибка\n"
    u8"  --sample     если файла данных нет, создать его с 30 случайными массами\n"
    u8"  --no-wait    не ждать нажатия клавиши в конце\n"
    u8"  --limit N    записать в отчёт только первые N лучших разбиений (по порядку\n"
    u8"               перебора) и число всех; N от 0 до 9223372036854775807\n"
    u8"  -h, --help   эта справка\n"
    u8"  --version    версия программы\n"
    u8"Коды завершения: 0 - готово, 1 - ошибка, 2 - неверные параметры.\n");
// The usage text's last line, where the English help is: the manual page, or on Windows the
// README.txt that comes with the program.
inline constexpr auto USAGE_IN_ENGLISH_MANUAL =
    cp866(u8"Usage: balance [NAME] [--sample] [--no-wait] [--limit N]; in English: man balance\n");
inline constexpr auto USAGE_IN_ENGLISH_README =
    cp866(u8"Usage: balance [NAME] [--sample] [--no-wait] [--limit N]; in English: README.txt\n");
inline constexpr auto USAGE_UNKNOWN_OPTION = cp866(u8"balance: неизвестный параметр \"");
inline constexpr auto USAGE_UNKNOWN_OPTION_END = cp866(u8"\".");
inline constexpr auto USAGE_EMPTY_NAME = cp866(u8"balance: пустое имя файла.");
inline constexpr auto USAGE_SECOND_NAME = cp866(u8"balance: лишнее имя \"");
inline constexpr auto USAGE_SECOND_NAME_END = cp866(u8"\": имя файла указывается одно.");
inline constexpr auto USAGE_MISSING_LIMIT = cp866(u8"balance: после --limit нужно число решений.");
inline constexpr auto USAGE_BAD_LIMIT = cp866(u8"balance: неверное число решений \"");
inline constexpr auto USAGE_BAD_LIMIT_END =
    cp866(u8"\" после --limit: нужно целое число от 0 до 9223372036854775807.");
inline constexpr auto USAGE_SEE_HELP = cp866(u8" Справка: balance --help\n");
static_assert(USAGE.size() == 807);
static_assert(USAGE_IN_ENGLISH_MANUAL.size() == 82);
static_assert(USAGE_IN_ENGLISH_README.size() == 81);
static_assert(USAGE_UNKNOWN_OPTION.size() == 31);
static_assert(USAGE_UNKNOWN_OPTION_END.size() == 2);
static_assert(USAGE_EMPTY_NAME.size() == 26);
static_assert(USAGE_SECOND_NAME.size() == 21);
static_assert(USAGE_SECOND_NAME_END.size() == 30);
static_assert(USAGE_MISSING_LIMIT.size() == 43);
static_assert(USAGE_BAD_LIMIT.size() == 33);
static_assert(USAGE_BAD_LIMIT_END.size() == 63);
static_assert(USAGE_SEE_HELP.size() == 25);

// Said before the search when the data file's list of masses ends before its declared count,
// in one line: "Использовано грузов: 1 из 3 указанных в файле; " and then where the reading
// stopped ("чтение остановилось в строке 2 на \",5\".") or why.
inline constexpr auto SHORT_LIST_USED =
    checked_format<cp866(u8"Использовано грузов: %d из %d указанных в файле; ")>;
inline constexpr auto SHORT_LIST_STOPPED_AT =
    checked_format<cp866(u8"чтение остановилось в строке %d на \"")>;
inline constexpr auto SHORT_LIST_STOPPED_AT_END = cp866(u8"\".\n");
inline constexpr auto SHORT_LIST_ZERO_MASS = cp866(u8"список закончился нулевой массой.\n");
inline constexpr auto SHORT_LIST_FILE_ENDED = cp866(u8"файл закончился.\n");
static_assert(SHORT_LIST_USED.size() == 49);
static_assert(SHORT_LIST_STOPPED_AT.size() == 36);
static_assert(SHORT_LIST_STOPPED_AT_END.size() == 3);
static_assert(SHORT_LIST_ZERO_MASS.size() == 34);
static_assert(SHORT_LIST_FILE_ENDED.size() == 17);

// Sample data file.
inline constexpr auto SAMPLE_COUNT_LINE = checked_format<cp866(u8"%d\n")>;
inline constexpr auto SAMPLE_MASS_LINE = checked_format<cp866(u8"%1.3f\n")>;

// Solution block of the working report.
inline constexpr auto BLOCK_HEADER = checked_format<cp866(u8"Решение %d : \n")>;
inline constexpr auto FIRST_PART_HEADER = cp866(u8"Первая часть : \n");
inline constexpr auto ITEM_LINE = checked_format<cp866(u8"p[%2d] = %7.3f\n")>;
inline constexpr auto FIRST_PART_MASS = checked_format<cp866(u8"Масса первой части  m1 = %7.3f\n")>;
inline constexpr auto SECOND_PART_HEADER = cp866(u8"Вторая часть : \n");
inline constexpr auto SECOND_PART_MASS =
    checked_format<cp866(u8"Масса второй части  m1 = %7.3f\n\n")>;
static_assert(BLOCK_HEADER.size() == 14);
static_assert(FIRST_PART_HEADER.size() == 16);
static_assert(ITEM_LINE.size() == 15);
static_assert(FIRST_PART_MASS.size() == 31);
static_assert(SECOND_PART_HEADER.size() == 16);
static_assert(SECOND_PART_MASS.size() == 32);

// Trailer of the working report: the problem statement, then the figures of the run.
inline constexpr auto STATEMENT_1 =
    cp866(u8"Имеется  набор  грузов в количестве от 25 до 30 штук включительно,\n");
inline constexpr auto STATEMENT_2 =
    cp866(u8"при этом каждый груз имеет свой порядковый номер и массу от 1 до 900 кг,\n");
inline constexpr auto STATEMENT_3 =
    cp866(u8"заданную  с  точностью  три  знака   после запятой.\n");
inline constexpr auto STATEMENT_4 =
    cp866(u8"Необходимо разделить этот   набор  грузов  на  две  равные  по  массе  части,\n");
inline constexpr auto STATEMENT_5 =
    cp866(u8"а  если  это невозможно, то на две части с минимальной разницей в массе.\n");
inline constexpr auto STATEMENT_6 =
    cp866(u8"Исходные данные содержатся в обыкновенном текстовом файле, \n");
inline constexpr auto STATEMENT_7 =
    cp866(u8"где первая строка - число, содержащее количество грузов,\n");
inline constexpr auto STATEMENT_8 =
    cp866(u8"а последующие строки - массы грузов по возрастанию порядковых номеров.\n");
inline constexpr auto TRAILER_ITEM_COUNT = checked_format<cp866(u8"Всего элементов:   %d\n")>;
inline constexpr auto TRAILER_SOLUTIONS = checked_format<cp866(u8"Найдено %d решений.\n")>;
inline constexpr auto TRAILER_VISITED =
    checked_format<cp866(u8"Просмотрено  %d  сочетаний  из   %d\n")>;
inline constexpr auto TRAILER_ELAPSED = checked_format<cp866(u8"Время выполнения (c) = %5.3f\n")>;
// Follows the line of the solutions, in the trailer and in the console summary alike, when a
// limit left some of them out of the report.
inline constexpr auto LISTED_SOLUTIONS =
    checked_format<cp866(u8"Из них в отчёт записаны первые %d.\n")>;
static_assert(STATEMENT_1.size() == 67);
static_assert(STATEMENT_2.size() == 73);
static_assert(STATEMENT_3.size() == 52);
static_assert(STATEMENT_4.size() == 78);
static_assert(STATEMENT_5.size() == 73);
static_assert(STATEMENT_6.size() == 60);
static_assert(STATEMENT_7.size() == 57);
static_assert(STATEMENT_8.size() == 71);
static_assert(TRAILER_ITEM_COUNT.size() == 22);
static_assert(TRAILER_SOLUTIONS.size() == 20);
static_assert(TRAILER_VISITED.size() == 36);
static_assert(TRAILER_ELAPSED.size() == 29);
static_assert(LISTED_SOLUTIONS.size() == 35);

// Console summary.
inline constexpr auto SUMMARY_HEADING = cp866(u8"Второй алгоритм нахождения сочетаний.\n");
inline constexpr auto SUMMARY_FOUND = cp866(u8"Найдено ");
inline constexpr auto SUMMARY_SOLUTIONS = cp866(u8" решений.\n");
inline constexpr auto SUMMARY_VISITED = cp866(u8"Просмотрено   ");
inline constexpr auto SUMMARY_OF = cp866(u8"  сочетаний  из   ");
inline constexpr auto SUMMARY_ELAPSED = cp866(u8"Время выполнения (c) = ");
static_assert(SUMMARY_HEADING.size() == 38);
static_assert(SUMMARY_FOUND.size() == 8);
static_assert(SUMMARY_SOLUTIONS.size() == 10);
static_assert(SUMMARY_VISITED.size() == 14);
static_assert(SUMMARY_OF.size() == 18);
static_assert(SUMMARY_ELAPSED.size() == 23);

// Messages of a run that stops on an error, written in pieces around the file name, the system's
// reason or a number; each message ends with a newline.
inline constexpr auto ERROR_CANNOT_OPEN = cp866(u8"Не удаётся открыть файл ");
inline constexpr auto ERROR_CANNOT_READ = cp866(u8"Ошибка чтения файла ");
inline constexpr auto ERROR_CANNOT_CREATE = cp866(u8"Не удаётся создать файл ");
inline constexpr auto ERROR_CANNOT_WRITE = cp866(u8"Ошибка записи в файл ");
inline constexpr auto ERROR_CANNOT_CLOSE = cp866(u8"Ошибка при закрытии файла ");
inline constexpr auto ERROR_REASON = cp866(u8": ");
inline constexpr auto ERROR_NO_MASSES = cp866(
    u8"В файле нет данных: сначала должно стоять число грузов (от 1), затем их массы "
    u8"(первая - не ноль). Файл: ");
inline constexpr auto ERROR_TOO_MANY_DECLARED =
    cp866(u8"В файле указано больше 100 грузов, столько программа не принимает. Файл: ");
// Past SEARCH_ITEM_LIMIT items only masses the table of subset counts takes: n, the widest span
// it takes, and the span of these masses.
inline constexpr auto ERROR_SPAN_TOO_WIDE = checked_format<cp866(
    u8"Для %d грузов сумма масс в граммах, делённая на их общий делитель, должна быть не больше "
    u8"%d, а у этих масс она %d. С такими массами перебор возможен не более чем для 62 грузов: "
    u8"его время удваивается с каждыми двумя грузами.\n")>;
inline constexpr auto ERROR_MASS_OUT_OF_RANGE = cp866(
    u8"Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
    u8"номер ");
// The texts that name a limit name the one the program applies.
namespace detail {
// Whether text holds value in decimal as a whole number, not as part of a longer one.
consteval bool names_number(std::string_view text, std::int64_t value) {
  char digits[20] = {};
  std::size_t size = 0;
  for (std::int64_t rest = value; rest > 0 || size == 0; rest /= 10) {
    digits[size++] = static_cast<char>('0' + rest % 10);
  }
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = 0; at + size <= text.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < size; ++k) same = same && text[at + k] == digits[size - 1 - k];
    const bool alone = (at == 0 || !is_digit(text[at - 1])) &&
                       (at + size == text.size() || !is_digit(text[at + size]));
    if (same && alone) return true;
  }
  return false;
}
}  // namespace detail
static_assert(detail::names_number(ERROR_TOO_MANY_DECLARED, MASS_CAPACITY));
static_assert(detail::names_number(ERROR_SPAN_TOO_WIDE.view(), SEARCH_ITEM_LIMIT));
static_assert(detail::names_number(USAGE, REPORT_LIMIT_MAX));
static_assert(detail::names_number(USAGE_BAD_LIMIT_END, REPORT_LIMIT_MAX));
static_assert(detail::names_number(ERROR_MASS_OUT_OF_RANGE,
                                   static_cast<std::int64_t>(MASS_MAGNITUDE_LIMIT)));
inline constexpr auto ERROR_NOT_REGULAR = cp866(u8"Файл ");
inline constexpr auto ERROR_NOT_REGULAR_END =
    cp866(u8" не является обычным файлом (это каталог, канал или устройство).\n");
inline constexpr auto ERROR_DANGLING_LINK_END = cp866(u8" - ссылка на файл, которого нет.\n");
// "Недостаточно памяти для поиска решений: не удалось выделить 16777216 байт.", or without the
// bytes when their number is unknown.
inline constexpr auto ERROR_NO_MEMORY = cp866(u8"Недостаточно памяти для ");
inline constexpr auto MEMORY_FOR_RUN = cp866(u8"работы программы");
inline constexpr auto MEMORY_FOR_READING = cp866(u8"чтения данных");
inline constexpr auto MEMORY_FOR_SEARCH = cp866(u8"поиска решений");
inline constexpr auto MEMORY_FOR_CONVERSION = cp866(u8"перекодирования отчёта");
inline constexpr auto ERROR_NO_MEMORY_BYTES = cp866(u8": не удалось выделить ");
inline constexpr auto ERROR_NO_MEMORY_END = cp866(u8" байт.\n");
static_assert(ERROR_DANGLING_LINK_END.size() == 33);
static_assert(ERROR_NO_MEMORY.size() == 24);
static_assert(ERROR_NO_MEMORY_BYTES.size() == 22);
inline constexpr auto ERROR_NOT_PLAIN_TEXT = cp866(u8"Файл ");
inline constexpr auto ERROR_NOT_PLAIN_TEXT_END =
    cp866(u8" должен быть простым текстом, а в нём текст UTF-16 или двоичные данные.\n");
inline constexpr auto ERROR_SPACE_SOLUTIONS = cp866(u8"Найдено ");
inline constexpr auto ERROR_SPACE_NEEDED = cp866(u8" решений; для отчётов нужно ");
inline constexpr auto ERROR_SPACE_FREE = cp866(u8" байт на диске, а свободно только ");
inline constexpr auto ERROR_SPACE_END = cp866(u8" байт. Ничего не записано. ");
// Ends the refusal: the masses of the two parts of the best division, and the way to a report
// that fits.
inline constexpr auto ERROR_SPACE_BEST = checked_format<cp866(
    u8"Лучшее разбиение - части по %1.3f и %1.3f кг; с параметром --limit N отчёт будет "
    u8"содержать только первые N разбиений и число всех.\n")>;
inline constexpr auto ERROR_END = cp866(u8".\n");
// The reason of a failure, after ERROR_REASON, in the program's own words where the failure is one
// that a run meets (the C library's error numbers); the system's words stand for the rest.
inline constexpr auto REASON_NO_SUCH_FILE = cp866(u8"нет такого файла или каталога");
inline constexpr auto REASON_DENIED = cp866(u8"нет прав доступа");
inline constexpr auto REASON_NOT_PERMITTED = cp866(u8"операция не разрешена");
inline constexpr auto REASON_READ_ONLY = cp866(u8"файловая система только для чтения");
inline constexpr auto REASON_NO_SPACE = cp866(u8"на диске нет места");
inline constexpr auto REASON_QUOTA = cp866(u8"превышена дисковая квота");
inline constexpr auto REASON_FILE_TOO_LARGE = cp866(u8"файл слишком велик");
inline constexpr auto REASON_NAME_TOO_LONG = cp866(u8"слишком длинное имя файла");
inline constexpr auto REASON_TOO_MANY_OPEN = cp866(u8"открыто слишком много файлов");
inline constexpr auto REASON_TOO_MANY_OPEN_IN_SYSTEM =
    cp866(u8"в системе открыто слишком много файлов");
inline constexpr auto REASON_INPUT_OUTPUT = cp866(u8"ошибка ввода-вывода");
inline constexpr auto REASON_IS_DIRECTORY = cp866(u8"это каталог");
inline constexpr auto REASON_NOT_DIRECTORY = cp866(u8"часть пути - не каталог");
inline constexpr auto REASON_LINK_LOOP = cp866(u8"слишком много уровней символьных ссылок");
inline constexpr auto REASON_EXISTS = cp866(u8"файл уже существует");
inline constexpr auto REASON_BUSY = cp866(u8"устройство или ресурс занято");
inline constexpr auto REASON_FILE_BUSY = cp866(u8"файл занят");
inline constexpr auto REASON_NO_MEMORY = cp866(u8"недостаточно памяти");
inline constexpr auto REASON_NO_DEVICE_OR_ADDRESS = cp866(u8"нет такого устройства или адреса");
inline constexpr auto REASON_NO_DEVICE = cp866(u8"нет такого устройства");
static_assert(REASON_NO_SUCH_FILE.size() == 29);
static_assert(REASON_DENIED.size() == 16);
static_assert(REASON_NOT_PERMITTED.size() == 21);
static_assert(REASON_READ_ONLY.size() == 34);
static_assert(REASON_NO_SPACE.size() == 18);
static_assert(REASON_QUOTA.size() == 24);
static_assert(REASON_FILE_TOO_LARGE.size() == 18);
static_assert(REASON_NAME_TOO_LONG.size() == 25);
static_assert(REASON_TOO_MANY_OPEN.size() == 28);
static_assert(REASON_TOO_MANY_OPEN_IN_SYSTEM.size() == 38);
static_assert(REASON_INPUT_OUTPUT.size() == 19);
static_assert(REASON_IS_DIRECTORY.size() == 11);
static_assert(REASON_NOT_DIRECTORY.size() == 23);
static_assert(REASON_LINK_LOOP.size() == 39);
static_assert(REASON_EXISTS.size() == 19);
static_assert(REASON_BUSY.size() == 28);
static_assert(REASON_FILE_BUSY.size() == 10);
static_assert(REASON_NO_MEMORY.size() == 19);
static_assert(REASON_NO_DEVICE_OR_ADDRESS.size() == 32);
static_assert(REASON_NO_DEVICE.size() == 21);

struct own_reason {
  int error_number;
  std::string_view words;
};
inline constexpr own_reason OWN_REASONS[] = {
    {ENOENT, REASON_NO_SUCH_FILE},
    {EACCES, REASON_DENIED},
    {EPERM, REASON_NOT_PERMITTED},
    {EROFS, REASON_READ_ONLY},
    {ENOSPC, REASON_NO_SPACE},
#if defined(EDQUOT)
    {EDQUOT, REASON_QUOTA},
#endif
    {EFBIG, REASON_FILE_TOO_LARGE},
    {ENAMETOOLONG, REASON_NAME_TOO_LONG},
    {EMFILE, REASON_TOO_MANY_OPEN},
    {ENFILE, REASON_TOO_MANY_OPEN_IN_SYSTEM},
    {EIO, REASON_INPUT_OUTPUT},
    {EISDIR, REASON_IS_DIRECTORY},
    {ENOTDIR, REASON_NOT_DIRECTORY},
    {ELOOP, REASON_LINK_LOOP},
    {EEXIST, REASON_EXISTS},
    {EBUSY, REASON_BUSY},
    {ETXTBSY, REASON_FILE_BUSY},
    {ENOMEM, REASON_NO_MEMORY},
    {ENXIO, REASON_NO_DEVICE_OR_ADDRESS},
    {ENODEV, REASON_NO_DEVICE},
};

// The program's own words for the failure an error number stands for; empty where it has none
// (and for 0, no number).
constexpr std::string_view own_reason_words(int error_number) {
  for (const own_reason& reason : OWN_REASONS) {
    if (error_number != 0 && reason.error_number == error_number) return reason.words;
  }
  return {};
}

// Follows a failure of the final report: the finished results are in this file.
inline constexpr auto RESULTS_KEPT = cp866(u8"Результаты остались в файле ");
inline constexpr auto RESULTS_KEPT_END = cp866(u8" (в кодировке CP866).\n");
// Follows a failure of the search: its unfinished working report is gone.
inline constexpr auto RESULTS_LOST =
    cp866(u8"Результаты не сохранены: незаконченный рабочий файл удалён.\n");
// Follows a failure of the final report when the finished results can no longer be reached.
inline constexpr auto RESULTS_OUT_OF_REACH =
    cp866(u8"Результаты не сохранены: каталог рабочего файла переименован или удалён.\n");

// Said on standard error, in one line, when a run finds files that runs stopped before their end
// left where it makes its own: "Остались файлы от запуска программы, который был остановлен:
// outdos-1a2b3c, ~k2m4p6r8t (всего 1048576 байт). Если они не нужны, их можно удалить."
inline constexpr auto LEFT_FILES =
    cp866(u8"Остались файлы от запуска программы, который был остановлен: ");
inline constexpr auto LEFT_FILES_SEPARATOR = cp866(u8", ");
inline constexpr auto LEFT_FILES_TOTAL = cp866(u8" (всего ");
inline constexpr auto LEFT_FILES_END = cp866(u8" байт). Если они не нужны, их можно удалить.\n");
static_assert(LEFT_FILES.size() == 61);
static_assert(LEFT_FILES_SEPARATOR.size() == 2);
static_assert(LEFT_FILES_TOTAL.size() == 8);
static_assert(LEFT_FILES_END.size() == 45);

// The progress line of a long run, on standard error, while a long search counts the solutions:
// "Просмотрено 37% сочетаний, прошло 0:02, осталось 0:03", while the working report is written:
// "Записано 1024 из 5000 решений, 12 МБ, прошло 0:02, осталось 0:08", and while it is
// converted: "Перекодировано 1200 из 5445 МБ, прошло 0:02, осталось 0:07".
inline constexpr auto PROGRESS_SEARCHED = cp866(u8"Просмотрено ");
inline constexpr auto PROGRESS_PERCENT_OF_SUBSETS = cp866(u8"% сочетаний, прошло ");
inline constexpr auto PROGRESS_WRITTEN = cp866(u8"Записано ");
inline constexpr auto PROGRESS_CONVERTED = cp866(u8"Перекодировано ");
inline constexpr auto PROGRESS_OF = cp866(u8" из ");
inline constexpr auto PROGRESS_SOLUTIONS = cp866(u8" решений, ");
inline constexpr auto PROGRESS_MEGABYTES = cp866(u8" МБ, прошло ");
inline constexpr auto PROGRESS_LEFT = cp866(u8", осталось ");
static_assert(PROGRESS_SEARCHED.size() == 12);
static_assert(PROGRESS_PERCENT_OF_SUBSETS.size() == 20);
static_assert(PROGRESS_WRITTEN.size() == 9);
static_assert(PROGRESS_CONVERTED.size() == 15);
static_assert(PROGRESS_OF.size() == 4);
static_assert(PROGRESS_SOLUTIONS.size() == 10);
static_assert(PROGRESS_MEGABYTES.size() == 12);
static_assert(PROGRESS_LEFT.size() == 11);

}  // namespace balance::texts
