' Saudação da Chancela
Option Explicit
Dim nome
nome = "José"
MsgBox "Olá, " & nome
