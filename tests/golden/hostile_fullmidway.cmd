stdout /dev/full
status 1
