# One line per benchmark group: tavenor_add_bench(NAME SOURCES file.cpp LIBS lib...)
