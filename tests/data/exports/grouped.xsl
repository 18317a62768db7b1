<?xml version="1.0"?>
<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform" version="1.0">
  <xsl:template match="/">
    <HTML>
      <BODY>
        <xsl:for-each select="/GRID/GROUP">
          <TABLE style="font:10pt Arial" BORDER="0" CELLSPACING="0" CELLPADDING="1" BGCOLOR="#C0C0C0">
            <TR valign="top">
              <TD align="left" width="20">&#160;</TD><TD align="left" width="100">
                &#160;<xsl:value-of select="@GroupText"/>
              </TD>
            </TR>
            <TR valign="top">
              <TD align="left" width="20">&#160;</TD><TD align="left" width="100">
          <TABLE style="font:10pt Arial" border="1" CELLSPACING="0" CELLPADDING="1" BGCOLOR="#FFFFFF">
            <THEAD style="font:bold; background-color:#C0C0C0">
              <TR valign="top">
                <xsl:for-each select="/GRID/COLUMNS/COLUMN">
                  <TD align="left">
                    <xsl:attribute name="width"><xsl:value-of select="@Width"/></xsl:attribute>
                    <xsl:value-of select="@Caption"/>
                  </TD>
                </xsl:for-each>
              </TR>
            </THEAD>
            <xsl:for-each select="ROW">
            <TR valign="top">
              <TD align="left">
                <xsl:value-of select="@colEMPNO"/>
                <xsl:if test="@colEMPNO[.='']">&#160;</xsl:if>
              </TD>
              <TD align="left">
                <xsl:value-of select="@colENAME"/>
                <xsl:if test="@colENAME[.='']">&#160;</xsl:if>
              </TD>
              <TD align="left">
                <xsl:value-of select="@colDEPTNO"/>
                <xsl:if test="@colDEPTNO[.='']">&#160;</xsl:if>
              </TD>
              <TD align="left">
                <xsl:value-of select="@colSAL"/>
                <xsl:if test="@colSAL[.='']">&#160;</xsl:if>
              </TD>
              <TD align="left">
                <xsl:value-of select="@colHIREDATE"/>
                <xsl:if test="@colHIREDATE[.='']">&#160;</xsl:if>
              </TD>
            </TR>
            </xsl:for-each>
          </TABLE>
              </TD>
            </TR>
          </TABLE>
        </xsl:for-each>
      </BODY>
    </HTML>
  </xsl:template>
</xsl:stylesheet>
