# Writes the bash completion that chancela-cli prints from its command table
# (the hidden command "completion bash") to OUT. Run by cli/CMakeLists.txt
# once the tool is built; a tool that fails stops the build, and OUT is
# only replaced whole.
execute_process(COMMAND ${CLI} completion bash
                OUTPUT_FILE ${OUT}.new
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.new)
  message(FATAL_ERROR "${CLI} completion bash failed: ${result}")
endif()
file(RENAME ${OUT}.new ${OUT})
