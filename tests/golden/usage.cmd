args
status 1
