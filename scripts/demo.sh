#!/usr/bin/env bash
echo "The demo arrives with the interactive station."
