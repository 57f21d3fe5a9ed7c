args datafile_directory.bin .
status 1
