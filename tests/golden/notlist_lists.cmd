args lists
status 1
