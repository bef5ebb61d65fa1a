// The run on three weights of 1, 2 and 3 kg, worked by hand: the data file, the whole report and
// the console summary, as readable UTF-8 with '\n' line ends (convert with golden.h).
#pragma once

#include <string_view>

namespace balance::testing {

inline constexpr std::string_view EXAMPLE_DATA_FILE = "3\n1.000\n2.000\n3.000\n";

// Two solution blocks: {1, 2} against {3}, then {3} against {1, 2}. 338 bytes on disk.
inline constexpr std::string_view EXAMPLE_BLOCKS =
    "Решение 1 : \n"
    "Первая часть : \n"
    "p[ 1] =   1.000\n"
    "p[ 2] =   2.000\n"
    "Масса первой части  m1 =   3.000\n"
    "Вторая часть : \n"
    "p[ 3] =   3.000\n"
    "Масса второй части  m1 =   3.000\n"
    "\n"
    "Решение 2 : \n"
    "Первая часть : \n"
    "p[ 3] =   3.000\n"
    "Масса первой части  m1 =   3.000\n"
    "Вторая часть : \n"
    "p[ 1] =   1.000\n"
    "p[ 2] =   2.000\n"
    "Масса второй части  m1 =   3.000\n"
    "\n";

// The trailer with equal clock readings. 697 bytes on disk.
inline constexpr std::string_view EXAMPLE_TRAILER =
    "Имеется  набор  грузов в количестве от 25 до 30 штук включительно,\n"
    "при этом каждый груз имеет свой порядковый номер и массу от 1 до 900 кг,\n"
    "заданную  с  точностью  три  знака   после запятой.\n"
    "Необходимо разделить этот   набор  грузов  на  две  равные  по  массе  части,\n"
    "а  если  это невозможно, то на две части с минимальной разницей в массе.\n"
    "Исходные данные содержатся в обыкновенном текстовом файле, \n"
    "где первая строка - число, содержащее количество грузов,\n"
    "а последующие строки - массы грузов по возрастанию порядковых номеров.\n"
    "Всего элементов:   3\n"
    "p[ 1] =   1.000\n"
    "p[ 2] =   2.000\n"
    "p[ 3] =   3.000\n"
    "Найдено 2 решений.\n"
    "Просмотрено  8  сочетаний  из   8\n"
    "Время выполнения (c) = 0.000\n";

// The console summary with equal clock readings.
inline constexpr std::string_view EXAMPLE_SUMMARY =
    "Второй алгоритм нахождения сочетаний.\n"
    "Найдено 2 решений.\n"
    "Просмотрено   8  сочетаний  из   8\n"
    "Время выполнения (c) = 0\n";

inline constexpr std::string_view PROMPT = "Введите имя файла без расширения .txt:  ";
inline constexpr std::string_view FINAL_MESSAGE = "\nРезультат сохранён в файле ";
// Follows the prompt when the typed line held more than the name.
inline constexpr std::string_view NAME_IS_ONE_WORD =
    "Имя файла - одно слово без пробелов: остаток строки не использован.\n";

}  // namespace balance::testing
