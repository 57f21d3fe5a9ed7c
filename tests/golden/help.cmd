args --help list nosuch.bin
