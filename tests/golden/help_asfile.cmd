args ./--help
status 1
