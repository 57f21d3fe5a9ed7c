args datafile_missing.bin nosuch.dat
status 1
