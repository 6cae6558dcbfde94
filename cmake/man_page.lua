-- Turns one of the program pages in docs/ into a man page: the page's own "# name(1)" heading is
-- the title, its "##" sections become the man page's sections (in capitals, as man(7) has them),
-- the NAME line takes the "name \- summary" form that whatis and apropos read, and links to the
-- other program page name that page, links elsewhere keep only their text.

local function plain(inlines)
  return pandoc.utils.stringify(inlines)
end

function Pandoc(document)
  local blocks = {}
  local inName = false
  for _, block in ipairs(document.blocks) do
    if block.t == "Header" and block.level == 1 then
      -- the title, which the command line gives as metadata
    elseif block.t == "Header" then
      block.level = block.level - 1
      if block.level == 1 then
        inName = plain(block.content):lower() == "name"
        block.content = { pandoc.Str(plain(block.content):upper()) }
      end
      table.insert(blocks, block)
    elseif inName and block.t == "Para" then
      local text = plain(block.content):gsub("%s*—%s*", " - ", 1)
      table.insert(blocks, pandoc.Para({ pandoc.Str(text) }))
      inName = false
    else
      table.insert(blocks, block)
    end
  end
  return pandoc.Pandoc(blocks, document.meta)
end

function Link(link)
  local page = link.target:match("^([%w-]+)%.md$")
  if page == "dosinst" or page == "dosinst-pack" then
    return { pandoc.Strong({ pandoc.Str(page) }), pandoc.Str("(1)") }
  end
  return link.content
end

-- A two-column table (an option or status and its meaning) becomes the tagged paragraphs that man
-- pages list options with; tbl would squeeze the long second column.
function Table(grid)
  if #grid.colspecs ~= 2 then
    return nil
  end
  local items = {}
  for _, body in ipairs(grid.bodies) do
    for _, row in ipairs(body.body) do
      local term = pandoc.utils.blocks_to_inlines(row.cells[1].contents)
      table.insert(items, { term, { row.cells[2].contents } })
    end
  end
  return pandoc.DefinitionList(items)
end
