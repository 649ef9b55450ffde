# The Maintainer values the build accepts and refuses (cmake -P).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PackageMaintainer.cmake)
set(rows
    "Equipe Chancela <equipe@chancela.example>|TRUE"
    "Maria Souza <maria@exemplo.com.br>|TRUE"
    "Equipe Chancela <chancela@localhost>|FALSE"
    "Equipe Chancela <chancela@localhost.>|FALSE"
    "<equipe@chancela.example>|FALSE"
    "equipe@chancela.example|FALSE"
    "Equipe Chancela <equipe>|FALSE"
    "Equipe Chancela <equipe@chancela.example> Outro <outro@chancela.example>|FALSE"
    "|FALSE")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 value)
  list(GET parts 1 expected)
  chancela_valid_maintainer("${value}" valid)
  if(NOT valid STREQUAL expected)
    message(SEND_ERROR "\"${value}\": ${valid}, esperado ${expected}")
  endif()
endforeach()
