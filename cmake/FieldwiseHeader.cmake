# Writes the public header as an application compiled against the class's published
# declaration sees it: the same, without the copy constructor's declaration.
#   cmake -DIN=<Corvane.h> -DOUT=<generated header> -P FieldwiseHeader.cmake
file(READ "${IN}" header)
set(declaration "\n    CCorvane(const CCorvane& other);\n")
string(FIND "${header}" "${declaration}" first)
string(FIND "${header}" "${declaration}" last REVERSE)
if(first EQUAL -1 OR NOT first EQUAL last)
  message(FATAL_ERROR "${IN}: expected exactly one line 'CCorvane(const CCorvane& other);' to take out")
endif()
string(REPLACE "${declaration}" "\n" header "${header}")
file(WRITE "${OUT}" "${header}")
