# One line per benchmark group: tavenor_add_bench(NAME SOURCES file.cpp LIBS lib...)
tavenor_add_bench(images SOURCES ImagesBench.cpp LIBS tavenor_imagepack)
