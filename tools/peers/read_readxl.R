# readxl reading an .xlsx's first sheet into a tibble; prints its rows and columns, the header
# row not among the rows.
frame <- readxl::read_xlsx(commandArgs(trailingOnly = TRUE)[1], sheet = 1)
cat(dim(frame), "\n")
