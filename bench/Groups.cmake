# One line per benchmark group: tavenor_add_bench(NAME SOURCES file.cpp LIBS lib...)
tavenor_add_bench(ownformats SOURCES OwnFormatsBench.cpp LIBS tavenor_imagepack_own)
